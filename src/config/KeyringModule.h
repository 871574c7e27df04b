#pragma once

// The entry points of the keyring module (kvaltor_keyring), which alone links libsecret: the
// program loads it when it first needs the key of protected values.

#include <QByteArray>

namespace kv {

// Looks the key up in the Secret Service; stored gets its text (empty when there is none yet).
// Returns false when no keyring answers.
using KeyringLookUp = bool (*)(QByteArray& stored);
// Stores the key's text in the default collection; false when that fails.
using KeyringStore = bool (*)(const QByteArray& text);

inline constexpr char kKeyringModuleFile[] = "libkvaltor_keyring.so";
inline constexpr char kKeyringLookUpName[] = "kvaltorKeyringLookUp";
inline constexpr char kKeyringStoreName[] = "kvaltorKeyringStore";

} // namespace kv
