/*
 * Handles the life of a presentation: creation, questions about its state, and cancelling.
 * Creation checks session and profile itself, since there is no record yet; the other four calls
 * go through presentationOf, which returns the record or fills in the failure to answer. That
 * lookup does not test for cancellation, so a cancelled presentation can still be asked about and
 * uploaderActionFor can answer for it.
 */
#include "PresentationCalls.h"

#include <set>

namespace devserver {

namespace {

QString text(const std::string& value) { return QString::fromStdString(value); }

// Parameters of every call or of the create call itself; the rest of a
// create call is the presentation's metadata.
bool isMetadata(const std::string& name) {
  // A name missing from this set ends up in the metadata: title would be kept, numFiles is not. A
  // new protocol parameter must be added here, or create stores it with the presentation.
  static const std::set<std::string> protocolNames = {
      "method", "apiKey", "clientId", "clientVersion", "platform", "osVersion",
      "computerName", "callSignature", "profileId", "folderHash",
      "transcriptionOption", "authCode", "numFiles"};
  return protocolNames.count(name) == 0;
}

}  // namespace

void PresentationCalls::registerIn(CallTable& table) {
  table["Tavrin.Presentation.Create"] = [this](const RestCall& c) { return create(c); };
  table["Tavrin.Presentation.DoesPresentationExist"] = [this](const RestCall& c) { return exists(c); };
  table["Tavrin.Presentation.IsComplete"] = [this](const RestCall& c) { return isComplete(c); };
  table["Tavrin.Presentation.GetUploaderActionForPresentation"] = [this](const RestCall& c) {
    return uploaderAction(c);
  };
  table["Tavrin.Presentation.Cancel"] = [this](const RestCall& c) { return cancel(c); };
}

RestAnswer PresentationCalls::create(const RestCall& call) {
  const QString authCode = text(call.value("authCode"));
  const auto session = accounts_.session(authCode);
  if (!session) return RestAnswer::failure(ServerError::invalidAuthCode);
  PresentationRecord record;
  record.owner = session->owner();
  record.profileId = text(call.value("profileId"));
  if (!profileAllowed(record.profileId, *session)) {
    return RestAnswer::failure(ServerError::profileNotFound);
  }
  record.folderHash = text(call.value("folderHash"));
  record.transcriptionOption = text(call.value("transcriptionOption"));
  bool numberOk = false;
  record.numFiles = text(call.value("numFiles")).toInt(&numberOk);
  // Text that is not a number, the empty string included, is refused like a negative count, while
  // 0 files is accepted.
  if (!numberOk || record.numFiles < 0) return RestAnswer::failure(ServerError::invalidParameter);
  for (const auto& [name, value] : call.parameters()) {
    if (isMetadata(name)) record.metadata[text(name)] = text(value);
  }
  // Diagnostics are optional; without them the store gets an empty string.
  const std::string* diagnostics = call.data("diagnostics");
  // The record that the store returns replaces the local one, and the answer below takes its id
  // from there.
  record = store_.create(record, diagnostics ? *diagnostics : std::string());
  return RestAnswer::success()
      .add("presentationId", record.id)
      .add("presentationUrl", settings_.ownAddress() + "/presentations/" + record.id)
      .add("isHalvornCloud", "false");
}

RestAnswer PresentationCalls::exists(const RestCall& call) {
  // presentationOf replaces this starting value whenever it returns no record.
  RestAnswer failure = RestAnswer::success();
  const auto presentation = presentationOf(call, failure);
  if (!presentation) return failure;
  return RestAnswer::success().add("presentationId", presentation->id);
}

RestAnswer PresentationCalls::isComplete(const RestCall& call) {
  RestAnswer failure = RestAnswer::success();
  const auto presentation = presentationOf(call, failure);
  if (!presentation) return failure;
  // Completeness is asked of the store on each call and is not read from the record fetched above.
  const bool complete = store_.isComplete(presentation->id);
  return RestAnswer::success().add("presentationComplete", complete ? "true" : "false");
}

RestAnswer PresentationCalls::uploaderAction(const RestCall& call) {
  RestAnswer failure = RestAnswer::success();
  const auto presentation = presentationOf(call, failure);
  if (!presentation) return failure;
  return RestAnswer::success().add("uploaderAction", uploaderActionFor(*presentation));
}

RestAnswer PresentationCalls::cancel(const RestCall& call) {
  RestAnswer failure = RestAnswer::success();
  const auto presentation = presentationOf(call, failure);
  if (!presentation) return failure;
  store_.cancel(presentation->id);
  // The answer is fixed here, so an override in the settings, which uploaderActionFor would
  // honour, has no say in the reply to a cancel.
  return RestAnswer::success().add("uploaderAction", deleteIt);
}

std::optional<PresentationRecord> PresentationCalls::presentationOf(const RestCall& call,
                                                                   RestAnswer& failure) const {
  const auto session = accounts_.session(text(call.value("authCode")));
  if (!session) {
    failure = RestAnswer::failure(ServerError::invalidAuthCode);
    return std::nullopt;
  }
  const auto presentation = store_.presentation(text(call.value("presentationId")));
  if (!presentation) {
    failure = RestAnswer::failure(ServerError::presentationNotFound);
    return std::nullopt;
  }
  // Another presenter's code opens nothing of this one's.
  if (presentation->owner != session->owner()) {
    failure = RestAnswer::failure(ServerError::invalidAuthCode);
    return std::nullopt;
  }
  return presentation;
}

bool PresentationCalls::profileAllowed(const QString& profileId, const Session& session) const {
  // The id -1 passes without a lookup. Any other must match a profile listed for this session, so
  // with an empty list only -1 is allowed.
  if (profileId == "-1") return true;
  for (const SeedProfile& profile : profiles_.profilesFor(session)) {
    if (profile.id == profileId) return true;
  }
  return false;
}

// Once the server holds every byte (or the presentation was cancelled) the
// recorder's copy is no longer needed.
QString PresentationCalls::uploaderActionFor(const PresentationRecord& presentation) const {
  // The override comes first, so it wins even for a cancelled or complete presentation.
  if (const auto chosen = settings_.uploaderActionOverride(presentation.id)) return *chosen;
  // The cancelled flag is tested first, so the store is asked only about presentations that still
  // stand.
  if (presentation.cancelled || store_.isComplete(presentation.id)) return deleteIt;
  return keepIt;
}

}  // namespace devserver
