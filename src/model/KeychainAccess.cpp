#include "KeychainAccess.h"

// GLib names a structure field "signals", which Qt defines as a keyword.
#undef signals
#include <libsecret/secret.h>

#include <cstdio>
#include <mutex>

namespace {

const SecretSchema* passwordSchema()
{
    static const SecretSchema schema = {
        "org.halvorn.HalvornRecorder.Password",
        SECRET_SCHEMA_NONE,
        {
            {"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
        },
        0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    };
    return &schema;
}

// Why a password was not remembered, as the end of the note that says so.
const char* const kNoService = "no secret service is running";
const char* const kNoUnlockedKeyring = "the secret service has no unlocked default keyring";
const char* const kPromptDismissed = "the keyring's prompt was dismissed";

std::mutex lastSaveFailureLock;
QString lastSaveFailureText;

void setLastSaveFailure(const char* reason)
{
    const std::lock_guard<std::mutex> locked(lastSaveFailureLock);
    lastSaveFailureText = QString::fromUtf8(reason);
}

// A missing service or keyring stays so for the session: that is said once
// and plainly rather than as a failure at every step. A dismissed prompt is
// the user's answer to one request, said each time.
void reportNotRemembered(const char* reason)
{
    static std::once_flag noService;
    static std::once_flag noKeyring;
    const auto say = [reason] {
        std::fprintf(stderr, "Note: %s, so passwords and authorisation codes will not be remembered.\n", reason);
    };
    if (reason == kNoService)
        std::call_once(noService, say);
    else if (reason == kNoUnlockedKeyring)
        std::call_once(noKeyring, say);
    else
        say();
}

// The store's own errors are about an item, apart from a locked one. A
// service that answers that the default keyring's path holds nothing (as an
// unknown object, or an unknown method there) has no default keyring; any
// other failure means the service, or the session bus that carries it,
// cannot be reached.
const char* reasonOf(const GError& error)
{
    if (error.domain == SECRET_ERROR)
        return error.code == SECRET_ERROR_IS_LOCKED ? kNoUnlockedKeyring : nullptr;
    if (error.domain == G_DBUS_ERROR
        && (error.code == G_DBUS_ERROR_UNKNOWN_OBJECT || error.code == G_DBUS_ERROR_UNKNOWN_METHOD))
        return kNoUnlockedKeyring;
    return kNoService;
}

// Only the failure's text is written out, never the account's secret.
// Answers the reason a password goes unremembered, if the failure gives one.
const char* reportFailure(const char* step, GError* error)
{
    if (!error)
        return nullptr;
    const char* reason = reasonOf(*error);
    if (reason)
        reportNotRemembered(reason);
    else
        std::fprintf(stderr, "Secret service: %s failed: %s\n", step, error->message);
    g_error_free(error);
    return reason;
}

} // namespace

const QString KeychainAccess::kTavrinKeychainServiceName = QStringLiteral("Halvorn Recorder");

bool KeychainAccess::savePasswordToKeychainForUser(const QString& user, const QString& password,
                                                   const QString& service)
{
    const QByteArray label = (service + QStringLiteral(": ") + user).toUtf8();
    GError* error = nullptr;
    const bool stored = secret_password_store_sync(passwordSchema(), SECRET_COLLECTION_DEFAULT, label.constData(),
                                                   password.toUtf8().constData(), nullptr, &error, "service",
                                                   service.toUtf8().constData(), "account",
                                                   user.toUtf8().constData(), nullptr);
    if (stored) {
        setLastSaveFailure("");
        return true;
    }
    // A prompt the user dismissed ends the request without a result or an error.
    const char* reason = kPromptDismissed;
    if (error)
        reason = reportFailure("storing a password", error);
    else
        reportNotRemembered(reason);
    setLastSaveFailure(reason ? reason : "the secret service refused it");
    return false;
}

QString KeychainAccess::lastSaveFailure()
{
    const std::lock_guard<std::mutex> locked(lastSaveFailureLock);
    return lastSaveFailureText;
}

QString KeychainAccess::getPasswordFromKeychainForUser(const QString& user, const QString& service)
{
    GError* error = nullptr;
    gchar* password = secret_password_lookup_sync(passwordSchema(), nullptr, &error, "service",
                                                  service.toUtf8().constData(), "account",
                                                  user.toUtf8().constData(), nullptr);
    reportFailure("looking up a password", error);
    if (!password)
        return QString();
    const QString text = QString::fromUtf8(password);
    secret_password_free(password);
    return text;
}

void KeychainAccess::deletePasswordFromKeychainForUser(const QString& user, const QString& service)
{
    GError* error = nullptr;
    secret_password_clear_sync(passwordSchema(), nullptr, &error, "service", service.toUtf8().constData(),
                               "account", user.toUtf8().constData(), nullptr);
    reportFailure("removing a password", error);
}
