/*
 * Checks how presenters are named, compared, filtered by profile and restored from the cache
 * element and the archive, and also covers folder trees and caption values. Small helpers build
 * profiles and reduce results to lists of text, so that one comparison checks both content and
 * order. Where many inputs share the same checks, the cases stand in a table and each carries a
 * label that appears in the failure message.
 */
#include "Presenter.h"
#include "TavrinCaptions.h"

#include <gtest/gtest.h>

namespace {

// The support flags are passed as raw text so that a test can choose the spelling, "True" or
// "true". The title follows from the id: "7" gives "Title 7".
Profile profile(const char* id, const char* images, const char* videos)
{
    return Profile(QString::fromUtf8(id), QStringLiteral("Title ") + QString::fromUtf8(id), QStringLiteral("About"),
                   QString::fromUtf8(images), QString::fromUtf8(videos));
}

QStringList ids(const QList<Profile>& profiles)
{
    QStringList result;
    for (const Profile& p : profiles)
        result << p.profileId();
    return result;
}

// Keeps the order in which the element holds its attributes, so a comparison also fails when they
// are merely rearranged.
QStringList attributeNames(const XmlElement& element)
{
    QStringList names;
    for (const auto& [name, value] : element.attributes())
        names << name;
    return names;
}

} // namespace

TEST(Presenter, NamesShownForGuestsAndUsers)
{
    struct Case {
        const char* what;
        PresenterPtr presenter;
        QString displayName, fullNameAndEmail, fullNameAsGuest;
        bool guest, valid;
    };
    // A null string, unlike the empty literals of the other rows: it stands for a presenter read
    // from data that lacked the names.
    const QString none;
    // The fresh and the null row differ only in empty against null, yet the first is a guest and
    // the second is not. The row with an e-mail address shows that the address replaces the guest
    // mark in fullNameAndEmail but not in displayName.
    const std::vector<Case> cases{
        {"fresh", std::make_shared<Presenter>(), QStringLiteral("Not Logged In"), QStringLiteral(" (Guest)"), QStringLiteral(" - Guest"), true, false},
        {"guest", Presenter::create(QStringLiteral(""), QStringLiteral("Ada"), QStringLiteral(""), QStringLiteral("")),
         QStringLiteral("Ada (Guest)"), QStringLiteral("Ada (Guest)"), QStringLiteral("Ada - Guest"), true, true},
        {"guest with e-mail",
         Presenter::create(QStringLiteral(""), QStringLiteral("Ada"), QStringLiteral("ada@x.org"), QStringLiteral("")),
         QStringLiteral("Ada (Guest)"), QStringLiteral("Ada (ada@x.org)"), QStringLiteral("Ada - Guest"), true, true},
        {"user", Presenter::create(QStringLiteral("alovelace"), QStringLiteral("Ada L."), QStringLiteral(""), QStringLiteral("c0de")),
         QStringLiteral("alovelace"), QStringLiteral("Ada L."), QStringLiteral("Ada L."), false, true},
        {"read without names", Presenter::create(none, none, none, none), QStringLiteral(""), QStringLiteral(""), none,
         false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.presenter->isGuest(), c.guest) << c.what;
        EXPECT_EQ(c.presenter->isValid(), c.valid) << c.what;
        EXPECT_EQ(c.presenter->displayName(), c.displayName) << c.what;
        // Qt compares null and empty strings as equal, so these text checks cannot tell the two
        // apart; for the row without names the guest flag does that.
        EXPECT_EQ(c.presenter->fullNameAndEmail(), c.fullNameAndEmail) << c.what;
        EXPECT_EQ(c.presenter->fullNameAsGuest(), c.fullNameAsGuest) << c.what;
    }
}

TEST(Presenter, EqualityCoversTheAuthorisationCode)
{
    const PresenterPtr a = Presenter::create(QStringLiteral("u"), QStringLiteral("F"), QStringLiteral("e"), QStringLiteral("1"));
    const PresenterPtr b = Presenter::create(QStringLiteral("u"), QStringLiteral("F"), QStringLiteral("e"), QStringLiteral("1"));
    // Differs from the others in the authorisation code alone, so the last check fails if that
    // field is dropped from the comparison.
    const PresenterPtr c = Presenter::create(QStringLiteral("u"), QStringLiteral("F"), QStringLiteral("e"), QStringLiteral("2"));
    EXPECT_TRUE(a->isEqualToPresenter(*a));
    EXPECT_TRUE(a->isEqualToPresenter(*b));
    EXPECT_FALSE(a->isEqualToPresenter(*c));
}

TEST(Presenter, BatchProfilesMatchTrueExactly)
{
    Presenter presenter;
    // Profile 2 spells its image flag "true" and so counts for videos only, profile 3 supports
    // images only, and profile 1 is the one left for the mixed list. The default profile appears
    // in none of them.
    presenter.setProfiles({profile("1", "True", "True"), profile("2", "true", "True"), profile("3", "True", "False"),
                           Profile::defaultProfile()});
    EXPECT_EQ(ids(presenter.batchImageProfiles()), (QStringList{QStringLiteral("1"), QStringLiteral("3")}));
    EXPECT_EQ(ids(presenter.batchVideoProfiles()), (QStringList{QStringLiteral("1"), QStringLiteral("2")}));
    EXPECT_EQ(ids(presenter.batchMixProfiles()), QStringList{QStringLiteral("1")});

    const Profile fallback = Profile::defaultProfile();
    EXPECT_EQ(fallback.profileId(), QStringLiteral("-1"));
    EXPECT_EQ(fallback.title(), QStringLiteral("Upload and Decide Later"));
    // The lower-case flags are why the default profile matched no batch list above, even though
    // its video flag reads as true.
    EXPECT_EQ(fallback.supportsImages(), QStringLiteral("false"));
    EXPECT_EQ(fallback.supportsVideos(), QStringLiteral("true"));
}

TEST(Presenter, CacheElementRoundTripsNamesAndProfiles)
{
    // The angle brackets in the name make the round trip depend on XML escaping.
    const PresenterPtr original = Presenter::create(QStringLiteral("alovelace"), QStringLiteral("Ada <L>"),
                                                    QStringLiteral("ada@x.org"), QStringLiteral("c0de"),
                                                    {profile("7", "True", "False"), Profile::defaultProfile()});
    const XmlElementPtr element = original->serializeToXMLForCache();
    EXPECT_EQ(attributeNames(*element), (QStringList{QStringLiteral("name"), QStringLiteral("fullName"),
                                                     QStringLiteral("email"), QStringLiteral("authCode")}));
    // The first front() is the profile list, the second its first profile. The exact order of the
    // attributes is part of the check.
    EXPECT_EQ(attributeNames(*element->children().front()->children().front()),
              (QStringList{QStringLiteral("title"), QStringLiteral("description"), QStringLiteral("ImageSupport"),
                           QStringLiteral("VideoSupport"), QStringLiteral("id")}));

    // Goes through document text and not just the element in memory, so writing and parsing are
    // tested as well.
    const XmlElementPtr reread = XmlElement::parseDocument(element->toDocument());
    ASSERT_NE(reread, nullptr);
    const PresenterPtr restored = Presenter::fromXMLCache(*reread);
    EXPECT_TRUE(restored->isEqualToPresenter(*original));
    // Equality ignores profiles, so they need checks of their own. The size is asserted first
    // because the lines below index into the list.
    ASSERT_EQ(restored->profiles().size(), 2);
    EXPECT_EQ(restored->profiles()[0].supportsImages(), QStringLiteral("True"));
    EXPECT_EQ(restored->profiles()[1].title(), QStringLiteral("Upload and Decide Later"));

    // With no attributes the names must be null and not merely empty, and with no children the
    // profile list must be empty without reading a last child.
    const PresenterPtr bare = Presenter::fromXMLCache(XmlElement(QStringLiteral("presenter")));
    EXPECT_TRUE(bare->userName().isNull());
    EXPECT_TRUE(bare->profiles().isEmpty());
}

TEST(Presenter, ArchiveHoldsTheNamesOnly)
{
    const PresenterPtr original = Presenter::create(QStringLiteral("alovelace"), QStringLiteral("Ada"),
                                                    QStringLiteral("ada@x.org"), QStringLiteral("c0de"),
                                                    {Profile::defaultProfile()}, TavrinFolder::fromDictionary({}));
    // The original has a profile and a folder tree, so their absence afterwards shows that the
    // archive leaves them out and not that there was nothing to store.
    const PresenterPtr restored = Presenter::fromArchive(original->archive());
    ASSERT_NE(restored, nullptr);
    EXPECT_TRUE(restored->isEqualToPresenter(*original));
    EXPECT_TRUE(restored->profiles().isEmpty());
    EXPECT_EQ(restored->folders(), nullptr);

    const PresenterPtr fromData = Presenter::fromArchivedData(original->archivedData());
    ASSERT_NE(fromData, nullptr);
    EXPECT_TRUE(fromData->isEqualToPresenter(*original));
    // Empty data, a cut-off archive and a bare header. A binary property list keeps its trailer at
    // the end, so the last two cannot be resolved to an object.
    for (const QByteArray& damaged : {QByteArray(), original->archivedData().left(20), QByteArray("bplist00")})
        EXPECT_EQ(Presenter::fromArchivedData(damaged), nullptr);

    EXPECT_EQ(Presenter::fromArchive(QVariantList{}), nullptr);
    // A number in place of the user name has to read as null and not as "4" or an empty text,
    // otherwise this presenter would be a guest.
    const PresenterPtr partial = Presenter::fromArchive(QVariantMap{{QStringLiteral("Username"), qint64(4)}});
    EXPECT_TRUE(partial->userName().isNull());
    EXPECT_FALSE(partial->isGuest());
}

TEST(TavrinFolder, ChildrenHangOneLevelDeeper)
{
    const QVariantMap leaf{{QStringLiteral("name"), QStringLiteral("Leaf")}};
    const QVariantMap second{{QStringLiteral("name"), QStringLiteral("Second")}, {QStringLiteral("hash"), QStringLiteral("h2")}};
    // The argument lands under the outer "folder" key. Children are expected one level further in,
    // under a second "folder" key, which may hold a single map or a list of maps.
    const auto root = [](const QVariant& inner) {
        return QVariantMap{{QStringLiteral("name"), QStringLiteral("Root")},
                           {QStringLiteral("hash"), QStringLiteral("h0")},
                           {QStringLiteral("folder"), inner}};
    };
    struct Case {
        const char* what;
        QVariant dictionary;
        QStringList children;
    };
    // In the third case the list sits directly under the outer key, where children are not looked
    // for, so none are found. The fourth has text where a map or list belongs, which also gives no
    // children and no failure.
    const std::vector<Case> cases{
        {"one child", root(QVariantMap{{QStringLiteral("folder"), leaf}}), {QStringLiteral("Leaf")}},
        {"two children", root(QVariantMap{{QStringLiteral("folder"), QVariantList{leaf, second}}}),
         {QStringLiteral("Leaf"), QStringLiteral("Second")}},
        {"list in the outer place", root(QVariantList{leaf, second}), {}},
        {"text inside", root(QVariantMap{{QStringLiteral("folder"), QStringLiteral("Leaf")}}), {}},
    };
    for (const Case& c : cases) {
        const TavrinFolderPtr folder = TavrinFolder::fromDictionary(c.dictionary);
        EXPECT_EQ(folder->name(), QStringLiteral("Root")) << c.what;
        EXPECT_EQ(folder->folderHash(), QStringLiteral("h0")) << c.what;
        QStringList names;
        for (const TavrinFolderPtr& child : folder->children()) {
            names << child->name();
            // Checks the link upwards too: the parent must be this very folder object, not an
            // equal copy.
            EXPECT_EQ(child->parent(), folder) << c.what;
        }
        EXPECT_EQ(names, c.children) << c.what;
    }
    // The leaf of the first case has no "hash" key, and its hash must then be null.
    const TavrinFolderPtr nested = TavrinFolder::fromDictionary(cases[0].dictionary);
    EXPECT_TRUE(nested->children().front()->folderHash().isNull());

    // An empty map, a name that is not text and a value that is no map at all must give the same
    // childless folder with a fallback name, never a null pointer.
    for (const QVariant& nameless : {QVariant(QVariantMap{}), QVariant(QVariantMap{{QStringLiteral("name"), qint64(3)}}),
                                     QVariant(QStringLiteral("not a folder"))}) {
        const TavrinFolderPtr folder = TavrinFolder::fromDictionary(nameless);
        EXPECT_EQ(folder->name(), QStringLiteral("Unknown Folder"));
        EXPECT_TRUE(folder->children().empty());
        EXPECT_EQ(folder->parent(), nullptr);
    }
}

TEST(TavrinCaptions, RawValuesAndTitles)
{
    EXPECT_EQ(tavrinCaptionsFromRawValue(0), TavrinCaptions::noCaptions);
    EXPECT_EQ(tavrinCaptionsFromRawValue(1), TavrinCaptions::generateCaptions);
    // Values on either side of the valid range 0 to 1 give no result instead of falling back to
    // one of the choices.
    EXPECT_FALSE(tavrinCaptionsFromRawValue(2).has_value());
    EXPECT_FALSE(tavrinCaptionsFromRawValue(-1).has_value());
    // The titles stand in the order of the raw values, so the title for raw value 1 is at index 1.
    EXPECT_EQ(CaptionTypes(), (QStringList{QStringLiteral("No Captions"), QStringLiteral("Generate Captions")}));
}
