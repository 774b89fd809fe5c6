import PlaceholderScreen from "./PlaceholderScreen";

export default function LibraryScreen() {
  return (
    <PlaceholderScreen
      title="Biblioteca"
      note="O explorador completo da biblioteca musical (pesquisa, filtros, metadados, favoritos) ainda não foi implementado — faz parte de uma etapa futura da evolução do Tavix. Por enquanto, use Sincronização para atualizar suas playlists no Serato e Crates para visualizar a árvore de crates atual."
    />
  );
}
