/*
 * Turns the service's start-up JSON into a BootstrapResult, and such a result into the JSON the
 * front end reads. On the way in, a key's position in its table is the index that the field reader
 * switches on, and a bit mask says which positions must be present. Nested records are read by the
 * same scheme, and a false from an inner reader passes up through the outer ones. On the way out
 * the keys become snake_case and empty optionals are written as null, so the front end gets a
 * fixed set of keys.
 */
#include "account/bootstrap_records.h"

#include <array>
#include <string_view>

#include "account/record_fields.h"

namespace tavix::account {

namespace {

// The order is a contract with read_service_status: index 0 is the flag, the other one the
// message.
constexpr std::array<std::string_view, 2> kServiceStatusKeys = {"available", "maintenanceMessage"};
// Positions match the cases of read_config_field and the bits of the mask in read_config. The
// optional addresses stand last, so one run of low bits covers everything required.
constexpr std::array<std::string_view, 11> kConfigKeys = {
    "loginEnabled",     "downloadsEnabled", "soulseekEnabled", "youtubeEnabled",
    "telemetryEnabled", "termsVersion",     "privacyVersion",  "experimentalFeatures",
    "supportUrl",       "termsUrl",         "privacyUrl",
};
// The first four are the required ones. A key inserted among them shifts both the cases of
// read_version_field and the mask in read_version_check.
constexpr std::array<std::string_view, 11> kVersionCheckKeys = {
    "updateAvailable", "mandatory",    "currentVersion", "latestVersion",
    "minimumVersion",  "downloadUrl",  "fileName",       "fileSize",
    "checksum",        "releaseNotes", "publishedAt",
};
// Positions 1 and 3, the user and the version check, are the two that may be absent.
constexpr std::array<std::string_view, 5> kResultKeys = {"service", "user", "config",
                                                         "versionCheck", "termsAcceptanceRequired"};

// Only bit 0 is required, so a status without a maintenance message still reads and leaves that
// optional untouched, which is empty in a fresh record.
bool read_service_status(json::TextReader& reader, ServiceStatus& status) {
  return reader.read_struct(
      "ServiceStatus", kServiceStatusKeys, 0b1,
      [&](std::size_t index) {
        return index == 0 ? read_flag(reader, status.available)
                          : read_optional_text(reader, status.maintenance_message);
      },
      json::ArrayForm::kEveryField);
}

// Reads one value into the field that belongs to `index`. The case numbers must follow
// kConfigKeys, since nothing here checks the key's name.
bool read_config_field(json::TextReader& reader, BootstrapConfig& config, std::size_t index) {
  switch (index) {
    case 0:
      return read_flag(reader, config.login_enabled);
    case 1:
      return read_flag(reader, config.downloads_enabled);
    case 2:
      return read_flag(reader, config.soulseek_enabled);
    case 3:
      return read_flag(reader, config.youtube_enabled);
    case 4:
      return read_flag(reader, config.telemetry_enabled);
    case 5:
      return read_text(reader, config.terms_version);
    case 6:
      return read_text(reader, config.privacy_version);
    case 7:
      return read_text_list(reader, config.experimental_features);
    case 8:
      return read_optional_text(reader, config.support_url);
    case 9:
      return read_optional_text(reader, config.terms_url);
    case 10:
      return read_optional_text(reader, config.privacy_url);
  }
  // An index beyond the table counts as a failed read instead of being skipped.
  return false;
}

// 0xFF sets bits 0 to 7, from loginEnabled to experimentalFeatures, so only the three addresses at
// 8 to 10 may be left out.
bool read_config(json::TextReader& reader, BootstrapConfig& config) {
  return reader.read_struct(
      "BootstrapConfig", kConfigKeys, 0xFF,
      [&](std::size_t index) { return read_config_field(reader, config, index); },
      json::ArrayForm::kEveryField);
}

// Reads a number or null. Null clears the field and succeeds, so an empty field alone does not
// mean failure; the return value tells the two apart.
bool read_file_size(json::TextReader& reader, std::optional<std::uint64_t>& out) {
  switch (reader.read_null()) {
    case json::NullCheck::kError:
      return false;
    case json::NullCheck::kNull:
      out.reset();
      return true;
    case json::NullCheck::kValue:
      break;
  }
  // The limit is the field's whole range, so a size that fits 64 bits is not cut down here.
  out = reader.read_unsigned(UINT64_MAX, "u64");
  return out.has_value();
}

bool read_version_field(json::TextReader& reader, VersionCheck& check, std::size_t index) {
  switch (index) {
    case 0:
      return read_flag(reader, check.update_available);
    case 1:
      return read_flag(reader, check.mandatory);
    case 2:
      return read_text(reader, check.current_version);
    case 3:
      return read_text(reader, check.latest_version);
    case 4:
      return read_optional_text(reader, check.minimum_version);
    case 5:
      return read_optional_text(reader, check.download_url);
    case 6:
      return read_optional_text(reader, check.file_name);
    case 7:
      return read_file_size(reader, check.file_size);
    case 8:
      return read_optional_text(reader, check.checksum);
    case 9:
      return read_optional_text(reader, check.release_notes);
    case 10:
      return read_optional_text(reader, check.published_at);
  }
  return false;
}

// 0b1111 requires positions 0 to 3, up to latestVersion. A check without a download address, size
// or checksum is still accepted.
bool read_version_check(json::TextReader& reader, VersionCheck& check) {
  return reader.read_struct(
      "VersionCheck", kVersionCheckKeys, 0b1111,
      [&](std::size_t index) { return read_version_field(reader, check, index); },
      json::ArrayForm::kEveryField);
}

// Hands each nested record to its own reader on the same TextReader, so the outer read goes on
// from where the inner one stopped.
bool read_result_field(json::TextReader& reader, BootstrapResult& result, std::size_t index) {
  switch (index) {
    case 0:
      return read_service_status(reader, result.service);
    case 1:
      return read_optional_account_user(reader, result.user);
    case 2:
      return read_config(reader, result.config);
    case 3:
      return read_optional_record(reader, result.version_check, read_version_check);
    case 4:
      return read_flag(reader, result.terms_acceptance_required);
  }
  return false;
}

// Writes a value only: the caller must have written the key just before, as
// bootstrap_result_to_json does.
void write_service_status(json::JsonWriter& out, const ServiceStatus& status) {
  out.begin_object();
  out.key("available").boolean(status.available);
  out.key("maintenance_message").string_or_null(status.maintenance_message);
  out.end_object();
}

void write_config(json::JsonWriter& out, const BootstrapConfig& config) {
  out.begin_object();
  out.key("login_enabled").boolean(config.login_enabled);
  out.key("downloads_enabled").boolean(config.downloads_enabled);
  out.key("soulseek_enabled").boolean(config.soulseek_enabled);
  out.key("youtube_enabled").boolean(config.youtube_enabled);
  out.key("telemetry_enabled").boolean(config.telemetry_enabled);
  out.key("terms_version").string(config.terms_version);
  out.key("privacy_version").string(config.privacy_version);
  out.key("experimental_features").string_list(config.experimental_features);
  out.key("support_url").string_or_null(config.support_url);
  out.key("terms_url").string_or_null(config.terms_url);
  out.key("privacy_url").string_or_null(config.privacy_url);
  out.end_object();
}

void write_version_check(json::JsonWriter& out, const VersionCheck& check) {
  out.begin_object();
  out.key("update_available").boolean(check.update_available);
  out.key("mandatory").boolean(check.mandatory);
  out.key("current_version").string(check.current_version);
  out.key("latest_version").string(check.latest_version);
  out.key("minimum_version").string_or_null(check.minimum_version);
  out.key("download_url").string_or_null(check.download_url);
  out.key("file_name").string_or_null(check.file_name);
  out.key("file_size").number_or_null(check.file_size);
  out.key("checksum").string_or_null(check.checksum);
  out.key("release_notes").string_or_null(check.release_notes);
  out.key("published_at").string_or_null(check.published_at);
  out.end_object();
}

}  // namespace

bool read_bootstrap_result(json::TextReader& reader, BootstrapResult& result) {
  // service, config and termsAcceptanceRequired
  return reader.read_struct(
      "BootstrapResult", kResultKeys, 0b10101,
      [&](std::size_t index) { return read_result_field(reader, result, index); },
      json::ArrayForm::kEveryField);
}

// Every key needs exactly one value after it, so an absent user or version check is written as
// null; leaving the value out would break the object.
json::JsonText bootstrap_result_to_json(const BootstrapResult& result) {
  json::JsonWriter out;
  out.begin_object();
  out.key("service");
  write_service_status(out, result.service);
  out.key("user");
  if (result.user) {
    write_account_user(out, *result.user);
  } else {
    out.null();
  }
  out.key("config");
  write_config(out, result.config);
  out.key("version_check");
  if (result.version_check) {
    write_version_check(out, *result.version_check);
  } else {
    out.null();
  }
  out.key("terms_acceptance_required").boolean(result.terms_acceptance_required);
  return out.end_object().take();
}

}  // namespace tavix::account
