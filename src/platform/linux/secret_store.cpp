#include "platform/secret_store.h"

#include <libsecret/secret.h>
#include <string.h>

#include <memory>

namespace tavix::platform {

namespace {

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

struct ListFree {
  void operator()(GList* list) const { g_list_free_full(list, g_object_unref); }
};
using ListPtr = std::unique_ptr<GList, ListFree>;

SecretStoreError to_store_error(const GError& error) {
  // Failing to reach the bus or the service means there is no store for this session.
  const bool unreachable = error.domain == G_IO_ERROR || error.domain == G_DBUS_ERROR ||
                           (error.domain == SECRET_ERROR && error.code == SECRET_ERROR_IS_LOCKED);
  return SecretStoreError{unreachable, error.message != nullptr ? error.message : "unknown error"};
}

HashTablePtr attributes_for(const std::string& service, std::string_view entry) {
  GHashTable* table = g_hash_table_new_full(g_str_hash, g_str_equal, g_free, g_free);
  g_hash_table_insert(table, g_strdup("service"), g_strdup(service.c_str()));
  g_hash_table_insert(table, g_strdup("account"), g_strndup(entry.data(), entry.size()));
  return HashTablePtr(table);
}

}  // namespace

SecretStore::SecretStore(std::string service) : service_(std::move(service)) {}

std::optional<SecretStoreError> SecretStore::read(std::string_view entry,
                                                  std::optional<std::string>& value) {
  value.reset();
  auto attributes = attributes_for(service_, entry);
  GError* raw_error = nullptr;
  SecretValuePtr secret(
      secret_service_lookup_sync(nullptr, entry_schema(), attributes.get(), nullptr, &raw_error));
  ErrorPtr error(raw_error);
  if (error) return to_store_error(*error);
  if (!secret) return std::nullopt;
  gsize length = 0;
  const gchar* bytes = secret_value_get(secret.get(), &length);
  value.emplace(bytes, length);
  return std::nullopt;
}

std::optional<SecretStoreError> SecretStore::write(std::string_view entry, std::string_view value) {
  auto attributes = attributes_for(service_, entry);
  SecretValuePtr secret(
      secret_value_new(value.data(), static_cast<gssize>(value.size()), "text/plain"));
  const std::string label = std::string(entry) + "." + service_;
  GError* raw_error = nullptr;
  secret_service_store_sync(nullptr, entry_schema(), attributes.get(), SECRET_COLLECTION_DEFAULT,
                            label.c_str(), secret.get(), nullptr, &raw_error);
  ErrorPtr error(raw_error);
  if (error) return to_store_error(*error);
  return std::nullopt;
}

std::optional<SecretStoreError> SecretStore::remove(std::string_view entry) {
  auto attributes = attributes_for(service_, entry);
  GError* raw_error = nullptr;
  secret_service_clear_sync(nullptr, entry_schema(), attributes.get(), nullptr, &raw_error);
  ErrorPtr error(raw_error);
  if (error) return to_store_error(*error);
  return std::nullopt;
}

std::optional<SecretStoreError> SecretStore::exists(std::string_view entry, bool& found) {
  found = false;
  auto attributes = attributes_for(service_, entry);
  GError* raw_error = nullptr;
  ListPtr items(secret_service_search_sync(nullptr, entry_schema(), attributes.get(),
                                           SECRET_SEARCH_NONE, nullptr, &raw_error));
  ErrorPtr error(raw_error);
  if (error) return to_store_error(*error);
  found = items != nullptr;
  return std::nullopt;
}

void wipe_secret(std::string& text) { explicit_bzero(text.data(), text.size()); }

}  // namespace tavix::platform
