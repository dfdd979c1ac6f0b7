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

// Without a secret service nothing is remembered, as intended; that is said
// once and plainly rather than as a failure at every step.
void reportMissingService()
{
    static std::once_flag said;
    std::call_once(said, [] {
        std::fprintf(stderr, "Note: no secret service is running, so passwords and authorisation codes "
                             "will not be remembered.\n");
    });
}

// Only the failure's text is written out, never the account's secret.
void reportFailure(const char* step, GError* error)
{
    if (!error)
        return;
    // The store's own errors are about an item; any other means the service
    // (or the session bus that carries it) cannot be reached.
    if (error->domain != SECRET_ERROR)
        reportMissingService();
    else
        std::fprintf(stderr, "Secret service: %s failed: %s\n", step, error->message);
    g_error_free(error);
}

} // namespace

const QString KeychainAccess::kTavrinKeychainServiceName = QStringLiteral("Halvorn Recorder");

void KeychainAccess::savePasswordToKeychainForUser(const QString& user, const QString& password,
                                                   const QString& service)
{
    const QByteArray label = (service + QStringLiteral(": ") + user).toUtf8();
    GError* error = nullptr;
    secret_password_store_sync(passwordSchema(), SECRET_COLLECTION_DEFAULT, label.constData(),
                               password.toUtf8().constData(), nullptr, &error, "service",
                               service.toUtf8().constData(), "account", user.toUtf8().constData(), nullptr);
    reportFailure("storing a password", error);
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
