import type { SoulseekConnectPhase } from "../records";

export const phaseLabels: Record<SoulseekConnectPhase, string> = {
  checking_installation: "Verificando instalação",
  downloading: "Baixando",
  installing: "Instalando",
  writing_config: "Criando configuração",
  starting_service: "Iniciando serviço",
  connecting_to_network: "Conectando à rede Soulseek",
  connected: "Conectado",
};
