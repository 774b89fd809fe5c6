#pragma once

#include <string>
#include <string_view>

namespace tavix::slskd {

// The title without the notes that Spotify adds after it and that a peer's file rarely holds:
// " - Remastered 2011", " - 2011 Remaster", " - Radio Edit", " - Live at …", " - From "Film"
// Soundtrack", "(feat. …)", "(with …)", "(Live)", "(Remix)". Other parts in brackets or after a
// dash (" - W&W Remix", "(Parte 2)") stay. A title made of notes alone stays whole.
std::string title_without_notes(std::string_view title);

}  // namespace tavix::slskd
