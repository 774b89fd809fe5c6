#pragma once

// Locks the test session's default keyring collection for as long as it lives, the way a
// desktop locks a keyring, and unlocks it again with the password that
// scripts/with-test-keyring.sh gave it. The Windows credential store has no lock.
#include <memory>
#include <string>

#ifdef _WIN32

namespace tavix::testing {

class LockedKeyring {
 public:
  static constexpr bool kSupported = false;
  bool locked() const { return false; }
  bool unlock() { return true; }
  const std::string& failure() const { return failure_; }

 private:
  std::string failure_ = "the credential store has no lock";
};

}  // namespace tavix::testing

#else

#include <gio/gio.h>

namespace tavix::testing {

class LockedKeyring {
 public:
  static constexpr bool kSupported = true;

  LockedKeyring() {
    GError* error = nullptr;
    connection_.reset(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error));
    if (!connection_) {
      failure_ = take_message(error);
      return;
    }
    collection_ = default_collection();
    if (collection_.empty()) return;
    const gchar* paths[] = {collection_.c_str(), nullptr};
    if (!call("Lock", g_variant_new("(^ao)", paths))) return;
    locked_ = true;
  }
  ~LockedKeyring() { unlock(); }
  LockedKeyring(const LockedKeyring&) = delete;
  LockedKeyring& operator=(const LockedKeyring&) = delete;

  // Whether the lock took; else `failure()` says why.
  bool locked() const { return locked_; }
  const std::string& failure() const { return failure_; }

  // Unlocks with the password, without the prompt a desktop would show.
  bool unlock() {
    if (!locked_) return true;
    GVariant* opened =
        call("OpenSession", g_variant_new("(sv)", "plain", g_variant_new_string("")));
    if (opened == nullptr) return false;
    const gchar* session = nullptr;
    GVariant* output = nullptr;
    g_variant_get(opened, "(v&o)", &output, &session);
    g_variant_unref(output);
    static constexpr char kPassword[] = "tavix-test";
    GVariant* secret = g_variant_new(
        "(o@ay@ays)", session, g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, "", 0, 1),
        g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, kPassword, sizeof kPassword - 1, 1),
        "text/plain");
    GVariant* unlocked =
        call("UnlockWithMasterPassword", g_variant_new("(o@(oayays))", collection_.c_str(), secret),
             "org.gnome.keyring.InternalUnsupportedGuiltRiddenInterface");
    g_variant_unref(opened);
    if (unlocked == nullptr) return false;
    g_variant_unref(unlocked);
    locked_ = false;
    return true;
  }

 private:
  struct ObjectUnref {
    void operator()(gpointer object) const { g_object_unref(object); }
  };

  static std::string take_message(GError* error) {
    std::string message = error != nullptr ? error->message : "unknown error";
    if (error != nullptr) g_error_free(error);
    return message;
  }

  // Calls a method of the Secret Service object; the reply, or null with `failure_` set.
  GVariant* call(const char* method, GVariant* arguments,
                 const char* interface = "org.freedesktop.Secret.Service") {
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_sync(
        connection_.get(), "org.freedesktop.secrets", "/org/freedesktop/secrets", interface, method,
        arguments, nullptr, G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &error);
    if (reply == nullptr) failure_ = std::string(method) + ": " + take_message(error);
    return reply;
  }

  std::string default_collection() {
    GVariant* reply = call("ReadAlias", g_variant_new("(s)", "default"));
    if (reply == nullptr) return {};
    const gchar* path = nullptr;
    g_variant_get(reply, "(&o)", &path);
    std::string collection = path;
    g_variant_unref(reply);
    if (collection == "/") failure_ = "no default collection";
    return collection == "/" ? std::string() : collection;
  }

  std::unique_ptr<GDBusConnection, ObjectUnref> connection_;
  std::string collection_;
  std::string failure_;
  bool locked_ = false;
};

}  // namespace tavix::testing

#endif
