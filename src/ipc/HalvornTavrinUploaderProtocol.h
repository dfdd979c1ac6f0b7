#pragma once

// Operation names of the uploader service's channel, shared by the service
// and its clients. Arguments and reply values travel in the order listed;
// a nil value is an invalid QVariant, an error a dictionary (IpcErrorValue).
namespace HalvornTavrinUploaderProtocol {
// (user, password) -> (results, error)
inline constexpr char newTavrinAuthenticateUser[] = "newTavrinAuthenticateUser";
// (access token) -> (results, error)
inline constexpr char newTavrinAuthenticateUserWithAccessToken[] = "newTavrinAuthenticateUserWithAccessToken";
// (authorisation code) -> (results, error)
inline constexpr char getProfilesForUser[] = "getProfilesForUser";
// () -> (server host)
inline constexpr char serverConnectedTo[] = "serverConnectedTo";
// () -> (connected)
inline constexpr char isConnected[] = "isConnected";
inline constexpr char isConnectedForced[] = "isConnectedForced";
// (usage text) -> (success, error)
inline constexpr char submitUsageData[] = "submitUsageData";
// () -> (server host)
inline constexpr char baseUrl[] = "baseUrl";
// (authorisation code) -> (valid)
inline constexpr char isValidAuthCode[] = "isValidAuthCode";
// () -> ()
inline constexpr char deleteAllPresentations[] = "deleteAllPresentations";
inline constexpr char cancelAllQueuedPresentations[] = "cancelAllQueuedPresentations";
// (file dictionaries, attributes) -> (accepted, error)
inline constexpr char newTavrinUploadFiles[] = "newTavrinUploadFiles";
// () one-way
inline constexpr char updateAllEndpoints[] = "updateAllEndpoints";
// (server address or nil, ignore certificate errors) -> ()
inline constexpr char changeServerUrl[] = "changeServerUrl";
// () -> (text or nil)
inline constexpr char clientVersion[] = "clientVersion";
inline constexpr char updateActionForClient[] = "updateActionForClient";
// (recorder version, portable mode) -> (text or nil)
inline constexpr char updateActionForClientWithVersion[] = "updateActionForClientWithVersion";
// () -> (text or nil)
inline constexpr char teamId[] = "teamId";
inline constexpr char loginUrl[] = "loginUrl";
inline constexpr char loginLandingPage[] = "loginLandingPage";
inline constexpr char flexibleAPIVersion[] = "flexibleAPIVersion";
} // namespace HalvornTavrinUploaderProtocol
