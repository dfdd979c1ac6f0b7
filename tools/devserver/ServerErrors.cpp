/*
 * Gives the text for each server error, which RestAnswer::failure puts into the msg attribute
 * beside the numeric code.
 */
#include "ServerErrors.h"

namespace devserver {

QString ServerErrors::message(ServerError error) {
  // There is no default branch, so compilers that check switches over enums can warn when a new
  // ServerError has no text here.
  switch (error) {
    case ServerError::profileNotFound: return "The profile does not exist or is not available to this user.";
    case ServerError::accessLevelTooLow: return "The account is not allowed to record presentations.";
    case ServerError::accountLocked: return "The account is locked.";
    case ServerError::invalidApiKey: return "Invalid API key.";
    // RestDispatcher also answers with this when a bearer token belongs to no user, or while the
    // fault switch refuses signatures.
    case ServerError::invalidSignature: return "Invalid call signature.";
    case ServerError::unknownMethod: return "Unknown method.";
    case ServerError::missingParameter: return "A required parameter is missing.";
    case ServerError::invalidCredentials: return "Invalid username or password.";
    case ServerError::invalidAuthCode: return "Invalid authorisation code.";
    case ServerError::invalidAccessToken: return "Invalid access token.";
    case ServerError::invalidParameter: return "A parameter has an invalid value.";
    case ServerError::presentationNotFound: return "The presentation does not exist.";
    case ServerError::fileNotFound: return "The file does not exist.";
    case ServerError::offsetMismatch: return "The offset does not match the size the server holds.";
    case ServerError::chunkNotStored: return "The data could not be stored.";
    case ServerError::chunkBeyondFileSize: return "The data goes beyond the announced file size.";
    case ServerError::presentationCancelled: return "The presentation was cancelled.";
    case ServerError::malformedRequest: return "The request could not be read.";
  }
  // Reached only by a value that matches no case, such as a number cast to ServerError.
  return "Unknown error.";
}

}  // namespace devserver
