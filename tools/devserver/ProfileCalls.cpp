/*
 * Answers the call that lists a user's upload profiles and the folder tree. The auth code leads to
 * a session, the session to the profiles it may use, and these become XML nodes in the answer.
 * Profiles and folders are read from the seed and never changed here.
 */
#include "ProfileCalls.h"

#include <QJsonArray>

namespace devserver {

namespace {

XmlNode profileNode(const SeedProfile& profile) {
  XmlNode node("profile");
  node.child("id", profile.id)
      .child("title", profile.title)
      .child("description", profile.description)
      .child("supportsImageUploads", profile.supportsImageUploads)
      .child("supportsVideoUploads", profile.supportsVideoUploads);
  return node;
}

// The clients find a folder's children one level down: inside a "folder"
// element that wraps one "folder" element per child.
XmlNode folderNode(const QJsonObject& folder) {
  // Calls itself for each child. A folder r with children a and b becomes a folder node named r
  // holding one unnamed folder node, which holds the nodes of a and b; a folder without children
  // gets no wrapper.
  XmlNode node("folder");
  node.child("name", folder["name"].toString());
  if (folder.contains("hash")) node.child("hash", folder["hash"].toString());
  const QJsonArray children = folder["children"].toArray();
  if (!children.isEmpty()) {
    XmlNode wrapper("folder");
    for (const QJsonValue& child : children) wrapper.child(folderNode(child.toObject()));
    node.child(std::move(wrapper));
  }
  return node;
}

}  // namespace

void ProfileCalls::registerIn(CallTable& table) {
  // The handler captures this, so the ProfileCalls object must outlive the table and whatever the
  // table is moved into.
  table["Tavrin.Profile.GetUserProfilesRecordSettings"] = [this](const RestCall& c) {
    return userProfiles(c);
  };
}

std::vector<SeedProfile> ProfileCalls::profilesFor(const Session& session) const {
  const SeedUser* user = accounts_.user(session.username);
  // An empty profile list on the user means no restriction, so it takes the same way out as a
  // guest.
  if (session.username.isEmpty() || user == nullptr || user->profileIds.isEmpty()) {
    return seed_.profiles;
  }
  std::vector<SeedProfile> allowed;
  // Walks the seed and not the user's list: the seed's order is kept, and an id that no seed
  // profile has is dropped. With seed profiles A, B, C and a user list of C, A, X the result is A,
  // C.
  for (const SeedProfile& profile : seed_.profiles) {
    if (user->profileIds.contains(profile.id)) allowed.push_back(profile);
  }
  return allowed;
}

RestAnswer ProfileCalls::userProfiles(const RestCall& call) {
  const auto session = accounts_.session(QString::fromStdString(call.value("authCode")));
  if (!session) return RestAnswer::failure(ServerError::invalidAuthCode);
  XmlNode profileList("profileList");
  for (const SeedProfile& profile : profilesFor(*session)) profileList.child(profileNode(profile));
  RestAnswer answer = RestAnswer::success();
  answer.add(std::move(profileList));
  // The folderTree element is left out when the seed has no folders, whereas profileList is sent
  // even when empty.
  if (!seed_.folders.isEmpty()) {
    XmlNode folderTree("folderTree");
    folderTree.child(folderNode(seed_.folders));
    answer.add(std::move(folderTree));
  }
  return answer;
}

}  // namespace devserver
