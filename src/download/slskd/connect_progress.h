#pragma once

#include <functional>
#include <string_view>

#include "lib/json/json_writer.h"

namespace tavix {
class App;
}

namespace tavix::slskd {

// The steps of a connect, in the order they are reached.
enum class SoulseekConnectPhase {
  kCheckingInstallation,
  kDownloading,
  kInstalling,
  kWritingConfig,
  kStartingService,
  kConnectingToNetwork,
  kConnected,
};

inline constexpr std::string_view kConnectProgressEvent = "soulseek-connect-progress";

// "checking_installation", ...
std::string_view phase_name(SoulseekConnectPhase phase);
// "Verificando instalação do slskd…", ...
std::string_view phase_message(SoulseekConnectPhase phase);
// The event's payload: {"phase", "message"}.
json::JsonText connect_progress_json(SoulseekConnectPhase phase);

// Where a connect reports its phases; an empty reporter is the silent form.
class ConnectProgress {
 public:
  ConnectProgress() = default;
  explicit ConnectProgress(std::function<void(SoulseekConnectPhase)> report)
      : report_(std::move(report)) {}
  // Sends "soulseek-connect-progress" through the app's event sink.
  static ConnectProgress to_app(App& app);

  void report(SoulseekConnectPhase phase) const {
    if (report_) report_(phase);
  }

 private:
  std::function<void(SoulseekConnectPhase)> report_;
};

}  // namespace tavix::slskd
