#pragma once

#include <QString>

namespace devserver {

// Error codes the server answers with. The uploader acts on several of
// them: 2 (profile unusable: fall back to the default profile), 12 and 13
// (login refused for access level or lock), 113 (give up this file), 119
// and 120 (repeat the chunk) and 148 (stop uploading the presentation).
enum class ServerError {
  profileNotFound = 2,
  accessLevelTooLow = 12,
  accountLocked = 13,
  invalidApiKey = 101,
  invalidSignature = 102,
  unknownMethod = 103,
  missingParameter = 104,
  invalidCredentials = 105,
  invalidAuthCode = 106,
  invalidAccessToken = 107,
  invalidParameter = 108,
  presentationNotFound = 110,
  fileNotFound = 113,
  offsetMismatch = 119,
  chunkNotStored = 120,
  chunkBeyondFileSize = 121,
  presentationCancelled = 148,
  malformedRequest = 400,
};

class ServerErrors {
 public:
  static QString message(ServerError error);
  static int code(ServerError error) { return static_cast<int>(error); }
};

}  // namespace devserver
