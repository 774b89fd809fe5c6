import AboutField from "../widgets/AboutField";
import FullPageScreen from "../widgets/FullPageScreen";
import { introText } from "./introText";

export default function HomeScreen() {
  return (
    <FullPageScreen>
      <p className="muted">{introText}</p>
      <section className="form-section text-left">
        <AboutField title="Sincronizar músicas">
          <p className="muted">
            Compara sua pasta de músicas com as playlists do Serato e mostra uma prévia das mudanças antes de
            aplicar. Playlists criadas manualmente no Serato nunca são apagadas ou têm o conteúdo alterado — só a
            posição na lista muda, e somente se a ordenação alfabética estiver ativada.
          </p>
        </AboutField>
        <AboutField title="Crates">
          <p className="muted">
            Mostra a árvore completa das suas crates e subcrates, com a contagem de faixas de cada uma, a partir do
            mesmo resultado da Sincronização.
          </p>
        </AboutField>
        <AboutField title="Músicas duplicadas">
          <p className="muted">
            Varre uma pasta e agrupa arquivos com o mesmo artista e título, para você escolher quais cópias remover
            (sempre para a lixeira, nunca apagamento definitivo).
          </p>
        </AboutField>
        <AboutField title="Baixar músicas — YouTube">
          <p className="muted">
            Cole o link de um vídeo e clique em "Analisar" para ver a qualidade real do áudio antes de baixar. O MP3
            final é gravado no bitrate que corresponde à fonte, em vez de sempre usar 320kbps e desperdiçar espaço
            com um arquivo maior sem nenhum ganho real de qualidade.
          </p>
        </AboutField>
        <AboutField title="Baixar músicas — Spotify">
          <p className="muted">
            Cole o link de uma faixa, álbum ou playlist do Spotify (usado só para identificar a música — título,
            artista, álbum; o Tavix nunca acessa o áudio do Spotify, que é protegido). Para cada faixa, a busca
            acontece assim:
          </p>
          <ol className="muted about-steps">
            <li>Se o Soulseek estiver conectado (é opcional — ver Integrações), procura a música lá primeiro.</li>
            <li>
              Se achar uma versão compatível, baixa ela — priorizando qualidade (FLAC/lossless antes de MP3,
              bitrates maiores antes de menores).
            </li>
            <li>
              Se o Soulseek não estiver conectado, ou não achar nada compatível, busca a mesma faixa no YouTube
              automaticamente, sem precisar colar outro link.
            </li>
          </ol>
          <p className="muted">
            No resultado final, cada faixa mostra de onde ela veio (Soulseek ou YouTube) e a qualidade do arquivo
            baixado.
          </p>
        </AboutField>
        <AboutField title="Integrações">
          <p className="muted">
            Área central para conectar, testar e desconectar serviços externos. O Soulseek é opcional — o app
            funciona inteiro sem ele. O YouTube está sempre disponível, sem precisar de conta.
          </p>
        </AboutField>
        <AboutField title="Perfil">
          <p className="muted">
            Nome artístico, estilos musicais, tipos de evento e links profissionais, além dos dados vindos da sua
            conta Spotify.
          </p>
        </AboutField>
      </section>
    </FullPageScreen>
  );
}
