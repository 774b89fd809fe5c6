#pragma once

#include <chrono>

namespace tavix::slskd {

// The waits and limits of one Soulseek attempt; tests shorten them.
struct SoulseekTimings {
  // From starting a search until it is stopped and its responses are read.
  std::chrono::milliseconds search_wait{6'000};
  // How long a stopped search may take to report itself complete.
  std::chrono::milliseconds search_stop_wait{3'000};
  // Between two looks at a stopping search or at the downloads folder.
  std::chrono::milliseconds short_poll{100};
  // Every single request to the daemon.
  std::chrono::milliseconds request_timeout{30'000};
  // From the accepted enqueue until the last status poll.
  std::chrono::milliseconds transfer_timeout{90'000};
  std::chrono::milliseconds transfer_poll_interval{1'000};
  // From "Completed, Succeeded" until the daemon has moved the file into its downloads folder.
  std::chrono::milliseconds delivery_wait{10'000};
};

}  // namespace tavix::slskd
