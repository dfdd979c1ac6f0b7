/*
 * Takes announced files and then their bytes, checking who asks before the store changes anything.
 * create needs a presentation that still stands and hands back the file id that the other two
 * calls must send. Those two go through fileOf, which checks session, file, owner and cancellation
 * in that order and supplies the failure to answer.
 */
#include "FileCalls.h"

#include <array>

namespace devserver {

namespace {

QString text(const std::string& value) { return QString::fromStdString(value); }

// An empty, non-numeric or negative value yields nothing, which leaves 0 as a valid number, for
// example as the offset of a first chunk.
std::optional<qint64> number(const RestCall& call, const char* name) {
  bool ok = false;
  const qint64 value = text(call.value(name)).toLongLong(&ok);
  if (!ok || value < 0) return std::nullopt;
  return value;
}

}  // namespace

void FileCalls::registerIn(CallTable& table) {
  table["Tavrin.File.Create"] = [this](const RestCall& c) { return create(c); };
  table["Tavrin.File.AppendData"] = [this](const RestCall& c) { return appendData(c); };
  table["Tavrin.File.GetCurrentFileSize"] = [this](const RestCall& c) { return currentSize(c); };
}

RestAnswer FileCalls::create(const RestCall& call) {
  const auto session = accounts_.session(text(call.value("authCode")));
  if (!session) return RestAnswer::failure(ServerError::invalidAuthCode);
  const auto presentation = store_.presentation(text(call.value("presentationId")));
  if (!presentation) return RestAnswer::failure(ServerError::presentationNotFound);
  // The owner is compared before cancellation, so another owner's session gets the same error
  // whether or not the presentation was cancelled.
  if (presentation->owner != session->owner()) return RestAnswer::failure(ServerError::invalidAuthCode);
  if (presentation->cancelled) return RestAnswer::failure(ServerError::presentationCancelled);
  // The order of the names fixes the indices used below: values[2] is fileSequence. One unusable
  // number refuses the whole announcement before anything is stored.
  const std::array names = {"fileSize", "fileType", "fileSequence", "fileWidth", "fileHeight",
                            "fileDuration"};
  std::array<qint64, names.size()> values{};
  for (size_t i = 0; i < names.size(); ++i) {
    const auto value = number(call, names[i]);
    if (!value) return RestAnswer::failure(ServerError::invalidParameter);
    values[i] = *value;
  }
  FileRecord record;
  record.presentationId = presentation->id;
  record.name = text(call.value("fileName"));
  record.size = values[0];
  record.type = int(values[1]);
  record.sequence = int(values[2]);
  record.width = int(values[3]);
  record.height = int(values[4]);
  record.duration = int(values[5]);
  // The record returned by the store replaces the local one, and its id is what the client gets.
  record = store_.createFile(record);
  return RestAnswer::success().add("fileId", record.id);
}

RestAnswer FileCalls::appendData(const RestCall& call) {
  // This is only a starting value; fileOf overwrites it on each path that returns no file.
  RestAnswer failure = RestAnswer::success();
  const auto file = fileOf(call, failure);
  if (!file) return failure;
  const auto offset = number(call, "offset");
  const std::string* bytes = call.data("fileData");
  if (!offset || bytes == nullptr) return RestAnswer::failure(ServerError::missingParameter);
  std::string_view taken(*bytes);
  // A limit of 300 cuts a chunk of 1000 bytes to its first 300, and a limit above the chunk's size
  // changes nothing.
  if (call.chunkLimit) taken = taken.substr(0, *call.chunkLimit);
  const AppendResult result = store_.append(file->id, *offset, taken);
  if (result.error) return RestAnswer::failure(*result.error);
  // The count comes from the store's result, not from the size sent, so a client can tell when
  // part of its chunk was not taken.
  return RestAnswer::success()
      .add("bytesReceived", QString::number(result.bytesTaken))
      .add("fileComplete", result.fileComplete ? "true" : "false");
}

RestAnswer FileCalls::currentSize(const RestCall& call) {
  RestAnswer failure = RestAnswer::success();
  const auto file = fileOf(call, failure);
  if (!file) return failure;
  return RestAnswer::success().add("fileCurrentSize", QString::number(store_.bytesHeld(file->id)));
}

std::optional<FileRecord> FileCalls::fileOf(const RestCall& call, RestAnswer& failure) const {
  const auto session = accounts_.session(text(call.value("authCode")));
  if (!session) {
    failure = RestAnswer::failure(ServerError::invalidAuthCode);
    return std::nullopt;
  }
  const auto file = store_.file(text(call.value("fileId")));
  if (!file) {
    failure = RestAnswer::failure(ServerError::fileNotFound);
    return std::nullopt;
  }
  const auto presentation = store_.presentation(file->presentationId);
  // A missing presentation is answered like a cancelled one below, so the owner test runs only
  // when there is a record to compare.
  if (presentation && presentation->owner != session->owner()) {
    failure = RestAnswer::failure(ServerError::invalidAuthCode);
    return std::nullopt;
  }
  if (!presentation || presentation->cancelled) {
    failure = RestAnswer::failure(ServerError::presentationCancelled);
    return std::nullopt;
  }
  return file;
}

}  // namespace devserver
