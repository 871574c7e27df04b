/*
 * Keeps one text, the key of protected values, in the Secret Service through libsecret's blocking
 * calls. Both entry points use the same schema and "purpose" attribute, so a lookup finds what a
 * store has written.
 */
#include "config/KeyringModule.h"

#include <libsecret/secret.h>

#include <type_traits>

namespace {

const SecretSchema& keySchema()
{
    static const SecretSchema schema = [] {
        SecretSchema s{};
        s.name = "org.kvaltor.Kvaltor.Key";
        s.flags = SECRET_SCHEMA_NONE;
        s.attributes[0] = {"purpose", SECRET_SCHEMA_ATTRIBUTE_STRING};
        return s;
    }();
    return schema;
}

constexpr auto kPurpose = "protected-values";

} // namespace

extern "C" Q_DECL_EXPORT bool kvaltorKeyringLookUp(QByteArray& stored)
{
    // The program finds this function by name and casts the address, which checks no types; this
    // ties the signature to the pointer type used there.
    static_assert(std::is_same_v<decltype(&kvaltorKeyringLookUp), kv::KeyringLookUp>);
    GError* error = nullptr;
    gchar* found =
        secret_password_lookup_sync(&keySchema(), nullptr, &error, "purpose", kPurpose, nullptr);
    if (error) {
        g_error_free(error);
        return false;
    }
    // A null result without an error means that no key is stored yet, which is still an answer
    // from the keyring.
    stored = found ? QByteArray(found) : QByteArray();
    secret_password_free(found);
    return true;
}

extern "C" Q_DECL_EXPORT bool kvaltorKeyringStore(const QByteArray& text)
{
    static_assert(std::is_same_v<decltype(&kvaltorKeyringStore), kv::KeyringStore>);
    GError* error = nullptr;
    const bool stored = secret_password_store_sync(
        &keySchema(), SECRET_COLLECTION_DEFAULT, "Kvaltor: ключ защищённых паролей",
        text.constData(), nullptr, &error, "purpose", kPurpose, nullptr);
    if (error)
        g_error_free(error);
    return stored;
}
