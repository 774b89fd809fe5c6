/*
 * Keeps secrets in the desktop keyring through libsecret, each found by the pair of a service name
 * and an entry name. Methods return nullopt on success and an error otherwise; an entry that is
 * merely missing is no error. Reading, removing and checking share one search that does not unlock
 * anything, and writing first makes sure the default collection is open. Locked items and an
 * unreachable service are reported alike, through the error's first field. The smart pointers
 * release what the C library hands over, on early returns as well.
 */
#include "platform/secret_store.h"

#include <libsecret/secret.h>
#include <string.h>

#include <memory>

namespace tavix::platform {

namespace {

// The flag makes searches match on the two attributes alone and not on the schema's name. The null
// entry ends the attribute list.
const SecretSchema* entry_schema() {
  static const SecretSchema schema = {"com.quorrel.tavix.Secret",
                                      SECRET_SCHEMA_DONT_MATCH_NAME,
                                      {
                                          {"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                          {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                          {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
                                      },
                                      0,
                                      nullptr,
                                      nullptr,
                                      nullptr,
                                      nullptr,
                                      nullptr,
                                      nullptr,
                                      nullptr};
  return &schema;
}

// unique_ptr does not call a deleter for null, so these functions are not handed a null pointer.
struct GErrorFree {
  void operator()(GError* error) const { g_error_free(error); }
};
using ErrorPtr = std::unique_ptr<GError, GErrorFree>;

struct HashTableUnref {
  void operator()(GHashTable* table) const { g_hash_table_unref(table); }
};
using HashTablePtr = std::unique_ptr<GHashTable, HashTableUnref>;

struct SecretValueUnref {
  void operator()(SecretValue* value) const { secret_value_unref(value); }
};
using SecretValuePtr = std::unique_ptr<SecretValue, SecretValueUnref>;

// Frees the list and drops one reference on each item in it, so an item must not be used after its
// list is gone.
struct ListFree {
  void operator()(GList* list) const { g_list_free_full(list, g_object_unref); }
};
using ListPtr = std::unique_ptr<GList, ListFree>;

struct ObjectUnref {
  void operator()(gpointer object) const { g_object_unref(object); }
};
template <class T>
using ObjectPtr = std::unique_ptr<T, ObjectUnref>;

// `unreachable` separates having no usable store from a request that the store itself turned down.
SecretStoreError to_store_error(const GError& error) {
  // Failing to reach the bus or the service means there is no store for this session.
  const bool unreachable = error.domain == G_IO_ERROR || error.domain == G_DBUS_ERROR ||
                           (error.domain == SECRET_ERROR && error.code == SECRET_ERROR_IS_LOCKED);
  return SecretStoreError{unreachable, error.message != nullptr ? error.message : "unknown error"};
}

// Nothing here unlocks a collection: the unlock prompt waits for the user without a bound, and
// a locked entry is there all the same, so it never counts as missing.
SecretStoreError locked_error() { return SecretStoreError{true, "the keyring is locked"}; }

HashTablePtr attributes_for(const std::string& service, std::string_view entry) {
  // The table frees its keys and values with g_free, so even the fixed names must be copies from
  // the GLib allocator.
  GHashTable* table = g_hash_table_new_full(g_str_hash, g_str_equal, g_free, g_free);
  g_hash_table_insert(table, g_strdup("service"), g_strdup(service.c_str()));
  // The entry is a view without a promised NUL, so it is copied by length.
  g_hash_table_insert(table, g_strdup("account"), g_strndup(entry.data(), entry.size()));
  return HashTablePtr(table);
}

// The entry's items in every collection, unlocked ones first; none is unlocked on the way.
std::optional<SecretStoreError> find_items(const std::string& service, std::string_view entry,
                                           SecretSearchFlags flags, ListPtr& items) {
  auto attributes = attributes_for(service, entry);
  GError* raw_error = nullptr;
  items.reset(secret_service_search_sync(nullptr, entry_schema(), attributes.get(), flags, nullptr,
                                         &raw_error));
  ErrorPtr error(raw_error);
  if (error) return to_store_error(*error);
  return std::nullopt;
}

bool is_locked(GList* items) {
  for (GList* item = items; item != nullptr; item = item->next) {
    if (secret_item_get_locked(SECRET_ITEM(item->data))) return true;
  }
  return false;
}

// Whether the collection is locked now: the proxy's cached property can be older than a lock.
std::optional<SecretStoreError> read_locked(SecretCollection* collection, bool& locked) {
  GError* raw_error = nullptr;
  GVariant* reply =
      g_dbus_proxy_call_sync(G_DBUS_PROXY(collection), "org.freedesktop.DBus.Properties.Get",
                             g_variant_new("(ss)", "org.freedesktop.Secret.Collection", "Locked"),
                             G_DBUS_CALL_FLAGS_NONE, -1, nullptr, &raw_error);
  ErrorPtr error(raw_error);
  if (error) return to_store_error(*error);
  GVariant* value = nullptr;
  // The reply wraps the value in a variant. Unpacking yields a new reference, so both value and
  // reply are released below.
  g_variant_get(reply, "(v)", &value);
  // A value that is not a boolean counts as unlocked, and the type check keeps
  // g_variant_get_boolean from being called on it.
  locked = g_variant_is_of_type(value, G_VARIANT_TYPE_BOOLEAN) && g_variant_get_boolean(value);
  g_variant_unref(value);
  g_variant_unref(reply);
  return std::nullopt;
}

// Storing into a locked default collection would raise the unlock prompt.
std::optional<SecretStoreError> check_default_collection_unlocked() {
  GError* raw_error = nullptr;
  ObjectPtr<SecretService> service(
      secret_service_get_sync(SECRET_SERVICE_NONE, nullptr, &raw_error));
  ErrorPtr error(raw_error);
  if (error) return to_store_error(*error);
  ObjectPtr<SecretCollection> collection(secret_collection_for_alias_sync(
      service.get(), SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, nullptr, &raw_error));
  // raw_error is still null from the first call, since an error there has already returned, so it
  // can be used again.
  error.reset(raw_error);
  if (error) return to_store_error(*error);
  if (!collection) return std::nullopt;  // the store makes one
  bool locked = false;
  if (auto failure = read_locked(collection.get(), locked)) return failure;
  if (locked) return locked_error();
  return std::nullopt;
}

}  // namespace

SecretStore::SecretStore(std::string service) : service_(std::move(service)) {}

// An empty `value` with no error returned means that the entry does not exist.
std::optional<SecretStoreError> SecretStore::read(std::string_view entry,
                                                  std::optional<std::string>& value) {
  value.reset();
  ListPtr items;
  if (auto error = find_items(service_, entry, SECRET_SEARCH_LOAD_SECRETS, items)) return error;
  if (!items) return std::nullopt;
  auto* item = SECRET_ITEM(items->data);
  // Unlocked items come first and this search returns one match at most, so a locked item here
  // means there was no unlocked one to read.
  if (secret_item_get_locked(item)) return locked_error();
  SecretValuePtr secret(secret_item_get_secret(item));
  if (!secret) return SecretStoreError{false, "the entry's secret could not be loaded"};
  gsize length = 0;
  const gchar* bytes = secret_value_get(secret.get(), &length);
  // The length is passed along, so a secret containing NUL bytes comes back whole.
  value.emplace(bytes, length);
  return std::nullopt;
}

std::optional<SecretStoreError> SecretStore::write(std::string_view entry, std::string_view value) {
  if (auto error = check_default_collection_unlocked()) return error;
  auto attributes = attributes_for(service_, entry);
  SecretValuePtr secret(
      secret_value_new(value.data(), static_cast<gssize>(value.size()), "text/plain"));
  // The label is for display in keyring tools: entry "mail" of service "app" becomes "mail.app".
  // Searches do not use it.
  const std::string label = std::string(entry) + "." + service_;
  GError* raw_error = nullptr;
  // An item in this collection with the same attributes is updated, so writing twice does not
  // leave two copies.
  secret_service_store_sync(nullptr, entry_schema(), attributes.get(), SECRET_COLLECTION_DEFAULT,
                            label.c_str(), secret.get(), nullptr, &raw_error);
  ErrorPtr error(raw_error);
  if (error) return to_store_error(*error);
  return std::nullopt;
}

std::optional<SecretStoreError> SecretStore::remove(std::string_view entry) {
  ListPtr items;
  // SECRET_SEARCH_ALL is needed here because the same entry may exist in several collections, and
  // a plain search returns one match. If nothing is found, the loop does not run and the removal
  // succeeds.
  if (auto error = find_items(service_, entry, SECRET_SEARCH_ALL, items)) return error;
  // All or nothing: a locked copy would outlive the others and read back later.
  if (is_locked(items.get())) return locked_error();
  for (GList* item = items.get(); item != nullptr; item = item->next) {
    GError* raw_error = nullptr;
    secret_item_delete_sync(SECRET_ITEM(item->data), nullptr, &raw_error);
    ErrorPtr error(raw_error);
    if (error) return to_store_error(*error);
  }
  return std::nullopt;
}

std::optional<SecretStoreError> SecretStore::exists(std::string_view entry, bool& found) {
  found = false;
  ListPtr items;
  // Without SECRET_SEARCH_LOAD_SECRETS the secret itself is not fetched just to learn whether the
  // entry is there.
  if (auto error = find_items(service_, entry, SECRET_SEARCH_NONE, items)) return error;
  // Locked counts as in a read, so the status never says what the account commands contradict.
  if (items && secret_item_get_locked(SECRET_ITEM(items->data))) return locked_error();
  found = items != nullptr;
  return std::nullopt;
}

// explicit_bzero is not optimised away, as a plain memset before destruction could be. The string
// keeps its length and then holds zero bytes; other copies of the text are not touched.
void wipe_secret(std::string& text) { explicit_bzero(text.data(), text.size()); }

}  // namespace tavix::platform
