/*
 * Brings up a connection to the daemon and waits for its login. connect_slskd chooses by host: a
 * local daemon is installed if needed and started here, a remote one is just addressed. Both paths
 * end alike: store_runtime puts the runtime into the shared slot, and wait_and_report waits on the
 * connection taken from it. ensure_slskd_started loads the settings itself and connects only when
 * the slot holds no live runtime.
 */
#include "download/slskd/slskd_connect.h"

#include "download/slskd/daemon_record.h"
#include "download/slskd/slskd_process.h"
#include "download/slskd/transfer_record.h"
#include "lib/app.h"
#include "lib/file_io.h"
#include "lib/runtime/runtime.h"

namespace tavix::slskd {

namespace {

using Phase = SoulseekConnectPhase;

// Puts `runtime` into the slot; a runtime it replaces is dropped, which kills its daemon.
asio::awaitable<SlskdConnection> store_runtime(SlskdState& state, SlskdRuntime& runtime) {
  // The connection is made while the slot is locked, so it belongs to the runtime just stored. The
  // lock ends with this coroutine and is not held through the login wait.
  auto slot = co_await state.slot.lock();
  *slot = std::move(runtime);
  co_return connection_of(**slot);
}

asio::awaitable<Status> wait_and_report(Runtime& runtime, const SlskdConnection& connection,
                                        const ConnectProgress& progress, LoginWait timing) {
  progress.report(Phase::kConnectingToNetwork);
  auto login = co_await wait_for_slskd_login(runtime, connection, timing);
  // The error goes back as it is, and kConnected is not reported.
  if (!login) co_return login;
  progress.report(Phase::kConnected);
  co_return Status();
}

Status create_daemon_folders(const SlskdSettings& settings) {
  for (const auto* dir : {&settings.app_dir, &settings.downloads_dir, &settings.incomplete_dir}) {
    if (auto made = make_directories(*dir); !made) return made;
  }
  return {};
}

// The order matters: old daemons must be gone before partial files are removed and the port is
// tested, and the folders must exist before the daemon starts. A step that fails ends the connect
// with its error.
asio::awaitable<Status> connect_local(Runtime& runtime, const SlskdSettings& settings,
                                      SlskdState& state, const ConnectProgress& progress,
                                      const ConnectOptions& options) {
  // The daemon would refuse this folder and exit at once; say so now instead of after the
  // whole login wait.
  if (auto shared = check_shared_folder(settings); !shared) co_return shared;
  co_await stop_slskd_process(runtime, state);
  // A daemon of an earlier run that outlived it would keep the port and the app folder.
  if (!settings.daemon_record.empty()) {
    const std::filesystem::path& record = settings.daemon_record;
    // Killing and waiting can block for seconds, so it goes to the blocking pool. The call is
    // awaited here, which keeps the captured reference valid.
    co_await run_blocking(runtime, [&record] { stop_recorded_daemon(record); });
  }
  progress.report(Phase::kCheckingInstallation);
  auto executable = slskd_binary_path();
  if (!executable) co_return std::move(executable).take_error();
  std::error_code error;
  // An error from this check counts as not installed and leads to an install.
  if (!std::filesystem::is_regular_file(*executable, error)) {
    auto installed = co_await install_slskd(runtime, *executable, progress, options.release);
    if (!installed) co_return installed;
  }
  progress.report(Phase::kWritingConfig);
  if (auto made = create_daemon_folders(settings); !made) co_return made;
  // No daemon of ours runs now: what earlier transfers left half-written is theirs no more.
  if (!settings.transfer_records.empty()) {
    co_await run_blocking(runtime, [&settings] {
      remove_left_partial_files(settings.transfer_records, settings.incomplete_dir);
    });
  }
  const std::string address = daemon_listen_address(settings.host);
  // Asked only after the stops above: a daemon of ours still running would make its own port look
  // taken.
  auto port = co_await ensure_port_available(runtime, address, settings.port);
  if (!port) co_return port;
  progress.report(Phase::kStartingService);
  auto process = start_slskd_process(*executable, settings);
  if (!process) co_return std::move(process).take_error();
  // Best effort: the daemon dies with this process anyway; the record covers what that misses.
  if (!settings.daemon_record.empty()) (void)record_daemon(settings.daemon_record, process->pid());

  // Filled completely before it goes into the slot, so that other users of the slot do not meet a
  // half-built runtime.
  SlskdRuntime daemon;
  // Ownership of the process moves here, so its pid had to be read for the record before.
  daemon.process.emplace(std::move(*process));
  daemon.daemon_record = settings.daemon_record;
  daemon.base_url = slskd_base_url(settings.host, settings.port);
  daemon.api_key = settings.api_key;
  daemon.downloads_dir = settings.downloads_dir;
  if (!settings.transfer_records.empty()) daemon.transfer_records = settings.transfer_records;
  // From here the slot owns the daemon: a failed login returns an error but leaves the daemon
  // there.
  const SlskdConnection connection = co_await store_runtime(state, daemon);
  co_return co_await wait_and_report(runtime, connection, progress, options.login);
}

// No install, folder or port step applies, so the first phase reported is kConnectingToNetwork. A
// local daemon still in the slot ends when store_runtime replaces it.
asio::awaitable<Status> connect_remote(Runtime& runtime, const SlskdSettings& settings,
                                       SlskdState& state, const ConnectProgress& progress,
                                       const ConnectOptions& options) {
  SlskdRuntime daemon;
  daemon.base_url = slskd_base_url(settings.host, settings.port);
  const SlskdConnection connection = co_await store_runtime(state, daemon);
  co_return co_await wait_and_report(runtime, connection, progress, options.login);
}

}  // namespace

// The port test comes before anything is stopped or stored, so port 0 leaves a running daemon
// untouched.
asio::awaitable<Status> connect_slskd(Runtime& runtime, const SlskdSettings& settings,
                                      SlskdState& state, const ConnectProgress& progress,
                                      const ConnectOptions& options) {
  // The daemon cannot listen on port 0, and no daemon elsewhere answers there.
  if (settings.port == 0) co_return make_error(std::string(kInvalidPortText));
  if (is_local_host(settings.host)) {
    co_return co_await connect_local(runtime, settings, state, progress, options);
  }
  co_return co_await connect_remote(runtime, settings, state, progress, options);
}

asio::awaitable<Status> ensure_slskd_started(App& app, SlskdState& state) {
  // Lives in this coroutine's frame until the awaited call ends, so the reference passed on stays
  // valid.
  const ConnectOptions options;
  co_return co_await ensure_slskd_started(app, state, options);
}

asio::awaitable<Status> ensure_slskd_started(App& app, SlskdState& state,
                                             const ConnectOptions& options) {
  auto settings = load_slskd_settings(app.settings());
  if (!settings) co_return std::move(settings).take_error();
  {
    // The block frees the slot before connecting, because store_runtime locks it again and would
    // wait for a lock held here.
    auto slot = co_await state.slot.lock();
    // A runtime already there counts as started without another login wait; one whose daemon has
    // ended is treated like an empty slot.
    if (slot->has_value() && !has_daemon_ended(**slot)) co_return Status();
  }
  const ConnectProgress silent;
  co_return co_await connect_slskd(app.runtime(), *settings, state, silent, options);
}

}  // namespace tavix::slskd
