/*
 * Builds the about page: version, build date, a web site button and a button that opens the
 * diagnostics sheet. The constructor lays out the widgets, makes sure the segue is registered and
 * then fills the two labels. Both labels start with a general caption, which stays in place when
 * the bundle's data is missing or cannot be read.
 */
#include "AboutViewController.h"

#include "BundleVersion.h"
#include "DiagnosticsViewController.h"
#include "InstallationSettings.h"
#include "Storyboard.h"

#include <QDateTime>
#include <QDesktopServices>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

namespace {

// The object name is for lookup and stays untranslated, while the title also serves as the
// accessible name.
QPushButton* button(const QString& title, const QString& name, QWidget* parent)
{
    auto* made = new QPushButton(title, parent);
    made->setObjectName(name);
    made->setAccessibleName(title);
    return made;
}

} // namespace

AboutViewController::AboutViewController(QWidget* parent)
    : ViewController(parent)
    , m_versionNumber(new QLabel(tr("Version"), this))
    , m_bundleDate(new QLabel(tr("Build date"), this))
{
    setObjectName(QStringLiteral("about"));
    m_versionNumber->setObjectName(QStringLiteral("versionNumber"));
    m_bundleDate->setObjectName(QStringLiteral("bundleDate"));
    auto* title = new QLabel(QStringLiteral("Halvorn Tavrin Recorder"), this);
    auto* link = button(tr("Visit our web site"), QStringLiteral("qvxLinkButton"), this);
    auto* diagnostics = button(tr("Diagnostics…"), QStringLiteral("diagnosticsButton"), this);
    auto* layout = new QVBoxLayout(this);
    for (QWidget* widget : {static_cast<QWidget*>(title), static_cast<QWidget*>(m_versionNumber),
                            static_cast<QWidget*>(m_bundleDate), static_cast<QWidget*>(link),
                            static_cast<QWidget*>(diagnostics)})
        layout->addWidget(widget);
    connect(link, &QPushButton::clicked, this, &AboutViewController::qvxLinkPressed);
    connect(diagnostics, &QPushButton::clicked, this, &AboutViewController::showDiagnostics);
    // Segues are registered by name outside this object, so a second about page finds the first
    // one's entry and leaves it alone. The factory captures nothing and therefore does not depend
    // on the page that registered it.
    if (!Storyboard::hasSegue(QStringLiteral("diagnosticsSegue")))
        Storyboard::registerSegue(QStringLiteral("diagnosticsSegue"), StoryboardSegue::Kind::Sheet,
                                  [] { return new DiagnosticsViewController; });
    updateVersion();
    updateBuildDate();
}

void AboutViewController::viewWillAppear()
{
    // The flag belongs to the top-level window around the page, which is looked up here because it
    // can change when the page gets a parent.
    window()->setWindowFlag(Qt::WindowStaysOnTopHint, true);
}

// Needs both parts: version 1.2 with build 34 is shown as "1.2 (34)", while either one missing
// leaves the caption.
void AboutViewController::updateVersion()
{
    const QString version = BundleVersion::mainBundleVersion();
    const QString build = BundleVersion::buildNumber();
    if (!version.isEmpty() && !build.isEmpty())
        m_versionNumber->setText(version + QStringLiteral(" (") + build + QStringLiteral(")"));
}

void AboutViewController::updateBuildDate()
{
    // The time stamp is written in English whatever the builder's locale.
    const QDateTime built = QLocale::c().toDateTime(BundleVersion::buildTimeStamp(),
                                                    QStringLiteral("ddd MMM d HH:mm:ss t yyyy"));
    // Parsing uses the C locale, but the date is shown in the user's own long format, without the
    // time of day.
    if (built.isValid())
        m_bundleDate->setText(QLocale().toString(built.date(), QLocale::LongFormat));
}

void AboutViewController::qvxLinkPressed()
{
    // A setting that is absent or empty gives an empty address, and the click then does nothing.
    const QUrl site(InstallationSettings::value(QStringLiteral("MakerWebSiteUrl")).toString());
    if (site.isValid() && !site.isEmpty())
        QDesktopServices::openUrl(site);
}

void AboutViewController::showDiagnostics()
{
    // The name must match the one registered in the constructor.
    performSegue(QStringLiteral("diagnosticsSegue"), this);
}
