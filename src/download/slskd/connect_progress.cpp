/*
 * Describes the phases of connecting to Soulseek and sends them to the app as events. Each phase
 * has a fixed identifier and a Portuguese message for the user, and connect_progress_json puts
 * both into one object. to_app builds a ConnectProgress whose callback emits that object each time
 * it is called with a phase.
 */
#include "download/slskd/connect_progress.h"

#include "lib/app.h"

namespace tavix::slskd {

// The switch has no default, so a compiler can warn when a new phase lacks a case. The empty text
// at the end serves only a value outside the listed phases.
std::string_view phase_name(SoulseekConnectPhase phase) {
  switch (phase) {
    case SoulseekConnectPhase::kCheckingInstallation:
      return "checking_installation";
    case SoulseekConnectPhase::kDownloading:
      return "downloading";
    case SoulseekConnectPhase::kInstalling:
      return "installing";
    case SoulseekConnectPhase::kWritingConfig:
      return "writing_config";
    case SoulseekConnectPhase::kStartingService:
      return "starting_service";
    case SoulseekConnectPhase::kConnectingToNetwork:
      return "connecting_to_network";
    case SoulseekConnectPhase::kConnected:
      return "connected";
  }
  return "";
}

// Must gain a case along with phase_name, or a new phase would go out with an empty message.
std::string_view phase_message(SoulseekConnectPhase phase) {
  switch (phase) {
    case SoulseekConnectPhase::kCheckingInstallation:
      return "Verificando instalação do slskd…";
    case SoulseekConnectPhase::kDownloading:
      return "Baixando o slskd…";
    case SoulseekConnectPhase::kInstalling:
      return "Instalando o slskd…";
    case SoulseekConnectPhase::kWritingConfig:
      return "Criando configuração…";
    case SoulseekConnectPhase::kStartingService:
      return "Iniciando serviço…";
    case SoulseekConnectPhase::kConnectingToNetwork:
      return "Conectando à rede Soulseek…";
    case SoulseekConnectPhase::kConnected:
      return "Conectado à rede Soulseek.";
  }
  return "";
}

json::JsonText connect_progress_json(SoulseekConnectPhase phase) {
  json::JsonWriter out;
  out.begin_object();
  out.key("phase").string(phase_name(phase));
  out.key("message").string(phase_message(phase));
  return out.end_object().take();
}

ConnectProgress ConnectProgress::to_app(App& app) {
  // The callback holds the app by reference, so the app must outlive the returned object and its
  // copies.
  return ConnectProgress([&app](SoulseekConnectPhase phase) {
    app.emit(kConnectProgressEvent, connect_progress_json(phase));
  });
}

}  // namespace tavix::slskd
