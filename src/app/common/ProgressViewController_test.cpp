/*
 * Exercises the progress sheet's controller without showing it, checking the bar's value, its
 * maximum and the number of completions. In the parameterised cases each item reports from a
 * thread of its own; the threads are joined and the event loop is run before anything is checked.
 * The other tests call updateProgress() directly, or let an item outlive its controller. Each test
 * creates the application first, because widgets cannot exist without it.
 */
#include "ProgressViewController.h"

#include "ProgressIndicator.h"
#include "TestApplication.h"

#include <gtest/gtest.h>

#include <thread>

namespace {
struct ProgressCase {
    const char* name;
    std::vector<std::vector<double>> reportsPerItem;  // each item's reports, in order, on its own thread
    double expectedValue;
    double expectedMax;
    int expectedCompletions;
};

class ProgressSheet : public ::testing::TestWithParam<ProgressCase>
{
protected:
    void SetUp() override { testApplication(); }
};
} // namespace

TEST_P(ProgressSheet, SumsItemsReportedFromWorkersAndCompletesOnce)
{
    const ProgressCase& c = GetParam();
    ProgressViewController controller;
    int completions = 0;
    QList<ProgressItemPtr> items;
    for (size_t i = 0; i < c.reportsPerItem.size(); ++i)
        items << std::make_shared<ProgressItem>();
    // A count, not a flag, so that a completion running twice would show.
    controller.setProgressCompletion([&] { ++completions; });
    controller.addProgressItems(items);
    controller.progressIndicator()->setIndeterminate(false);
    // Until this is set, updateProgress() leaves the bar at 0, as the monitoring test below
    // checks.
    controller.setMonitoringProgress(true);
    controller.updateProgress();

    std::vector<std::thread> producers;
    // Each thread holds its own copy of the item pointer and the reports, so it needs nothing from
    // the loop once the iteration ends.
    for (qsizetype i = 0; i < items.size(); ++i)
        producers.emplace_back([item = items[i], reports = c.reportsPerItem[size_t(i)]] {
            for (double value : reports)
                item->reportProgress(value);
        });
    // With the threads joined, every report has been made before the event loop runs, so the
    // result does not depend on thread timing.
    for (std::thread& producer : producers)
        producer.join();
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();

    EXPECT_DOUBLE_EQ(controller.progressIndicator()->doubleValue(), c.expectedValue);
    EXPECT_DOUBLE_EQ(controller.progressIndicator()->maxValue(), c.expectedMax);
    EXPECT_EQ(completions, c.expectedCompletions);
    // Completion switches monitoring off, so it must still be on exactly where no completion was
    // expected.
    EXPECT_EQ(controller.monitoringProgress(), c.expectedCompletions == 0);
}

// An item's latest report counts, not the sum of its reports: in manySmallSteps the items end at
// 1.0 each, giving 3.0 of 3.0. In justUnderOneNeverCompletes 0.9999999 + 1.0 misses 2.0, and
// nothing rounds it up. Without items the bar keeps its maximum of 100.
INSTANTIATE_TEST_SUITE_P(
    Cases, ProgressSheet,
    ::testing::Values(ProgressCase{"halves", {{0.5}, {0.5}}, 1.0, 2.0, 0},
                      ProgressCase{"bothDone", {{0.5, 1.0}, {1.0}}, 2.0, 2.0, 1},
                      ProgressCase{"oneDoneOneHalf", {{1.0}, {0.5}}, 1.5, 2.0, 0},
                      ProgressCase{"reportsAfterCompletionChangeNothing", {{1.0, 1.0, 1.0}, {1.0, 1.0}}, 2.0, 2.0, 1},
                      ProgressCase{"justUnderOneNeverCompletes", {{0.9999999}, {1.0}}, 1.9999999, 2.0, 0},
                      ProgressCase{"manySmallSteps", {{0.25, 0.5, 0.75, 1.0}, {0.125, 1.0}, {1.0}}, 3.0, 3.0, 1},
                      ProgressCase{"noItemsLeavesTheMaximum", {}, 0.0, 100.0, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ProgressSheetMonitoring, IsOffUntilSetAndMaximumCountsEveryItem)
{
    testApplication();
    ProgressViewController controller;
    EXPECT_TRUE(controller.progressIndicator()->isIndeterminate()) << "spins from the start";
    controller.addProgressItems({std::make_shared<ProgressItem>(), std::make_shared<ProgressItem>()});
    controller.addProgressItems({std::make_shared<ProgressItem>(), std::make_shared<ProgressItem>()});
    controller.addProgressItems({});
    // Two calls with two items each add up to 4; the empty list changes nothing.
    EXPECT_DOUBLE_EQ(controller.progressIndicator()->maxValue(), 4.0);
    controller.progressItems().first()->setCurrentProgress(1.0);
    controller.updateProgress();
    EXPECT_DOUBLE_EQ(controller.progressIndicator()->doubleValue(), 0.0) << "not monitoring yet";

    controller.progressIndicator()->setIndeterminate(false);
    controller.setMonitoringProgress(true);
    controller.updateProgress();
    EXPECT_EQ(controller.progressIndicator()->value(), 1000) << "the bar shows thousandths";
    EXPECT_EQ(controller.progressIndicator()->maximum(), 4000);
}

TEST(ProgressSheetMonitoring, EmptyListCompletesOnlyWhenTheMaximumIsZero)
{
    testApplication();
    ProgressViewController controller;
    int completions = 0;
    controller.setProgressCompletion([&] { ++completions; });
    controller.progressIndicator()->setIndeterminate(false);
    controller.setMonitoringProgress(true);
    controller.updateProgress();
    // No items sum to 0, which differs from the bar's initial 100. Once the maximum is set to 0
    // the two are equal and the completion runs.
    EXPECT_EQ(completions, 0) << "maximum still the bar's own";
    controller.progressIndicator()->setMaxValue(0);
    controller.updateProgress();
    EXPECT_EQ(completions, 1);
}

TEST(ProgressItemReport, GoesNowhereOnceTheSheetIsGone)
{
    testApplication();
    auto item = std::make_shared<ProgressItem>();
    {
        // The controller dies with this scope while the test still holds the item.
        ProgressViewController controller;
        controller.addProgressItems({item});
        EXPECT_NE(item->delegate(), nullptr);
    }
    item->reportProgress(1.0);
    QCoreApplication::processEvents();
    // The item stores the value itself, whether or not a delegate is left to hear of it.
    EXPECT_EQ(item->currentProgress(), 1.0);
    EXPECT_EQ(item->delegate(), nullptr);
}
