// Opens both the sign-in screen and "Início".
export const introText =
  "O Tavix cuida do trabalho manual de manter sua biblioteca organizada, limpa e sempre pronta pra tocar — pra você usar seu tempo pesquisando, ouvindo e selecionando música, não arrumando pastas e playlists.";
