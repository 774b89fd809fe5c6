/*
 * Turns SlskdSettings into a running child process. start_slskd_process joins the pieces: ports
 * and folders travel as arguments, the API key and logins as environment variables. It does not
 * call check_shared_folder, so a caller that wants a bad folder refused with a clear message must
 * do that first. Both sides read the folder through shared_folder and so see the same trimmed
 * value.
 */
#include "download/slskd/slskd_process.h"

#include "account/installation.h"
#include "lib/utf8.h"
#include "platform/absolute_path.h"
#include "platform/path_text.h"

namespace tavix::slskd {

namespace {

std::string path_text(const std::filesystem::path& path) {
  return to_valid_utf8(platform::path_to_utf8(path));
}

bool holds_nul(std::string_view text) { return text.find('\0') != std::string_view::npos; }

// Compares whole path parts, so "a..b" and ".hidden" pass while "music/../x" does not.
bool has_dot_segment(const std::filesystem::path& path) {
  for (const auto& part : path) {
    if (part == "." || part == "..") return true;
  }
  return false;
}

}  // namespace

std::optional<std::string> shared_folder(const SlskdSettings& settings) {
  if (!settings.share_enabled || !settings.share_path) return std::nullopt;
  const std::string_view trimmed = trim_white_space(*settings.share_path);
  if (trimmed.empty()) return std::nullopt;
  return std::string(trimmed);
}

Status check_shared_folder(const SlskdSettings& settings) {
  const auto folder = shared_folder(settings);
  if (!folder) return {};
  const std::filesystem::path path = platform::path_from_utf8(*folder);
  // A NUL is refused along with relative paths, because a C string argument would end at it and
  // name another folder.
  if (holds_nul(*folder) || !platform::is_absolute_path(path)) {
    return make_error("A pasta compartilhada \"" + to_valid_utf8(*folder) +
                      "\" precisa ser um caminho absoluto. Escolha a pasta novamente.");
  }
  if (has_dot_segment(path)) {
    return make_error("A pasta compartilhada \"" + to_valid_utf8(*folder) +
                      "\" não pode ter \".\" ou \"..\" no caminho. Escolha a pasta novamente.");
  }
  // The overload with an error code does not throw; a folder that cannot be examined gives false
  // and the same message as a missing one. Links are followed, so a link to a folder is accepted.
  std::error_code error;
  if (!std::filesystem::is_directory(path, error)) {
    return make_error("A pasta compartilhada \"" + to_valid_utf8(*folder) +
                      "\" não existe ou não é uma pasta. Escolha a pasta novamente.");
  }
  return {};
}

// Only the exact text "localhost" is translated. Nothing is resolved, so any other host passes
// unchanged and must already be an IP literal.
std::string daemon_listen_address(std::string_view host) {
  return host == "localhost" ? std::string("127.0.0.1") : std::string(host);
}

std::vector<std::string> slskd_arguments(const SlskdSettings& settings) {
  std::vector<std::string> arguments = {
      "--headless",         "--no-https",
      "--no-version-check", "--volatile",
      "--http-ip-address",  daemon_listen_address(settings.host),
      "--http-port",        std::to_string(settings.port),
      "--app-dir",          path_text(settings.app_dir),
      "--downloads",        path_text(settings.downloads_dir),
      "--incomplete",       path_text(settings.incomplete_dir),
      "--content-path",     ".",
  };
  // A blank path counts as sharing switched off here, since shared_folder returns none for both.
  if (auto folder = shared_folder(settings)) {
    arguments.push_back("--shared");
    arguments.push_back(std::move(*folder));
  } else {
    arguments.push_back("--no-share-scan");
  }
  return arguments;
}

Result<std::vector<std::string>> slskd_environment(const SlskdSettings& settings) {
  for (std::string_view value :
       {std::string_view(settings.api_key), std::string_view(settings.soulseek_username),
        std::string_view(settings.soulseek_password)}) {
    // The environment is made of C strings: a NUL would silently cut the value.
    if (holds_nul(value)) return make_error("um valor de configuração contém o caractere NUL");
  }
  // Made anew on each call and not returned separately, so the web login differs from start to
  // start and exists only in this environment.
  auto web_user = account::new_uuid_v4();
  if (!web_user) return std::move(web_user).take_error();
  auto web_password = account::new_uuid_v4();
  if (!web_password) return std::move(web_password).take_error();

  // Inherited variables are removed before ours are added; otherwise one from the user's shell
  // could configure the daemon behind the settings' back or appear twice.
  std::vector<std::string> environment = platform::environment_without("SLSKD_");
  environment.push_back("SLSKD_API_KEY=" + settings.api_key);
  environment.push_back("SLSKD_SLSK_USERNAME=" + settings.soulseek_username);
  environment.push_back("SLSKD_SLSK_PASSWORD=" + settings.soulseek_password);
  environment.push_back("SLSKD_USERNAME=" + *web_user);
  environment.push_back("SLSKD_PASSWORD=" + *web_password);
  return environment;
}

Result<platform::ChildProcess> start_slskd_process(const std::filesystem::path& executable,
                                                   const SlskdSettings& settings) {
  auto environment = slskd_environment(settings);
  if (!environment) return make_error("Falha ao iniciar o slskd: " + environment.error());
  platform::ChildOptions options;
  options.working_dir = executable.parent_path();
  // A bare file name has no parent: "slskd" gives an empty path, which is replaced by the current
  // folder.
  if (options.working_dir.empty()) options.working_dir = ".";
  options.environment = std::move(*environment);
  options.dies_with_parent = true;
  // wait_for_slskd_login quotes this line when the daemon ends before it has logged in.
  options.keeps_last_line = true;
  auto process = platform::ChildProcess::start(executable, slskd_arguments(settings), options);
  if (!process) return make_error("Falha ao iniciar o slskd: " + process.error());
  return process;
}

}  // namespace tavix::slskd
