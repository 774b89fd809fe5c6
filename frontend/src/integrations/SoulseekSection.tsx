// The Soulseek part of the integrations screen: the account, folders, advanced address and the
// three buttons, with the connect's progress and outcome.
import { useId } from "react";
import ConnectProgressList from "../onboarding/ConnectProgressList";
import type { SoulseekConnectProgress } from "../records";
import ErrorBanner from "../widgets/ErrorBanner";
import Notice from "../widgets/Notice";
import FolderField from "../widgets/FolderField";
import TextField from "../widgets/TextField";
import type { SoulseekForm } from "./connectRequest";

interface Props {
  form: SoulseekForm;
  portText: string;
  downloadFolder: string | null;
  showsStoredPassword: boolean;
  isConnecting: boolean;
  isTesting: boolean;
  isDisconnecting: boolean;
  testSucceeded: boolean;
  progress: readonly SoulseekConnectProgress[];
  connectError: string | null;
  onFormChange(change: Partial<SoulseekForm>): void;
  onPortTextChange(text: string): void;
  onChangePassword(): void;
  onChooseDownloadFolder(): void;
  onChooseSharedFolder(): void;
  onConnect(): void;
  onTest(): void;
  onDisconnect(): void;
}

export default function SoulseekSection(props: Props) {
  const { form, isConnecting } = props;
  const sharingId = useId();
  const hostId = useId();
  return (
    <section className="form-section">
      <h3>Soulseek (slskd)</h3>
      <p className="muted">
        Opcional. Usado para buscar e baixar as faixas do Spotify com prioridade sobre o YouTube. Você pode usar o
        Tavix inteiro sem conectar o Soulseek — nesse caso, o download por link do Spotify busca direto no YouTube.
      </p>
      <TextField
        label="Usuário do Soulseek"
        value={form.user}
        placeholder="Usuário do Soulseek"
        disabled={isConnecting}
        onChange={(user) => props.onFormChange({ user })}
      />
      {props.showsStoredPassword ? (
        <div className="field">
          <label>Senha do Soulseek</label>
          <div className="path-row">
            <span className="path-value">Configurada ✓</span>
            <button type="button" onClick={props.onChangePassword}>
              Alterar…
            </button>
          </div>
        </div>
      ) : (
        <TextField
          label="Senha do Soulseek"
          type="password"
          value={form.password}
          placeholder="Senha do Soulseek"
          disabled={isConnecting}
          onChange={(password) => props.onFormChange({ password })}
        />
      )}
      <FolderField label="Pasta de downloads" path={props.downloadFolder} onChoose={props.onChooseDownloadFolder} />
      <div className="checkbox-row">
        <input
          id={sharingId}
          type="checkbox"
          checked={form.sharing}
          disabled={isConnecting}
          onChange={(event) => props.onFormChange({ sharing: event.target.checked })}
        />
        <label htmlFor={sharingId}>Compartilhar minhas músicas na rede Soulseek</label>
      </div>
      {form.sharing && (
        <FolderField label="Pasta compartilhada" path={form.sharedFolder} onChoose={props.onChooseSharedFolder} />
      )}
      <details>
        <summary>Configurações avançadas</summary>
        <div className="field">
          <label htmlFor={hostId}>Host / Porta da API do slskd</label>
          <div className="path-row">
            <input
              id={hostId}
              type="text"
              style={{ flex: 1 }}
              value={form.host}
              placeholder="127.0.0.1"
              disabled={isConnecting}
              onChange={(event) => props.onFormChange({ host: event.target.value })}
            />
            <input
              type="number"
              aria-label="Porta da API do slskd"
              style={{ width: "8rem" }}
              value={props.portText}
              placeholder="5030"
              disabled={isConnecting}
              onChange={(event) => props.onPortTextChange(event.target.value)}
            />
          </div>
        </div>
        <p className="muted">
          Deixe 127.0.0.1 para o Tavix instalar e gerenciar o slskd automaticamente. Só use outro host se você já
          administra um slskd em outro lugar — nesse caso nada é instalado, só testamos a conexão.
        </p>
      </details>
      <div className="path-row">
        <button
          type="button"
          className="primary"
          disabled={isConnecting || form.user.trim() === ""}
          onClick={props.onConnect}
        >
          {isConnecting ? "Conectando…" : "Conectar"}
        </button>
        <button type="button" disabled={isConnecting || props.isTesting} onClick={props.onTest}>
          {props.isTesting ? "Testando…" : "Testar conexão"}
        </button>
        <button type="button" disabled={isConnecting || props.isDisconnecting} onClick={props.onDisconnect}>
          {props.isDisconnecting ? "Desconectando…" : "Desconectar"}
        </button>
      </div>
      {props.testSucceeded && (
        <Notice tone="success" shown="ok">
          Conexão com o Soulseek está ativa.
        </Notice>
      )}
      <ConnectProgressList progress={props.progress} isRunning={isConnecting} />
      <ErrorBanner error={props.connectError} />
    </section>
  );
}
