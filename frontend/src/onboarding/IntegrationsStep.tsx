import type { SoulseekConnectProgress } from "../records";
import Notice from "../widgets/Notice";
import TextField from "../widgets/TextField";
import ConnectProgressList from "./ConnectProgressList";

interface Props {
  username: string;
  password: string;
  onUsernameChange(value: string): void;
  onPasswordChange(value: string): void;
  progress: readonly SoulseekConnectProgress[];
  isConnecting: boolean;
  isConnected: boolean;
  isFinishing: boolean;
  onConnect(): void;
  onFinish(): void;
}

export default function IntegrationsStep(props: Props) {
  const { isConnecting, isFinishing } = props;
  return (
    <section className="form-section text-left">
      <h3>Integrações</h3>
      <p className="muted">
        O Tavix busca músicas no Soulseek e, quando necessário, no YouTube. O Soulseek é opcional — você pode
        conectar agora ou pular e conectar depois em Integrações. Nada aqui bloqueia o uso do aplicativo.
      </p>
      {props.isConnected ? (
        <>
          <Notice tone="success" shown="connected">
            Soulseek conectado com sucesso.
          </Notice>
          <div className="actions">
            <button type="button" className="primary" disabled={isFinishing} onClick={props.onFinish}>
              {isFinishing ? "Concluindo…" : "Concluir"}
            </button>
          </div>
        </>
      ) : (
        <>
          <TextField
            label="Usuário do Soulseek"
            value={props.username}
            placeholder="Usuário do Soulseek"
            disabled={isConnecting}
            onChange={props.onUsernameChange}
          />
          <TextField
            label="Senha do Soulseek"
            type="password"
            value={props.password}
            placeholder="Senha do Soulseek"
            disabled={isConnecting}
            onChange={props.onPasswordChange}
          />
          <ConnectProgressList progress={props.progress} isRunning={isConnecting} />
          <div className="actions">
            <button
              type="button"
              className="primary"
              disabled={isConnecting || props.username.trim() === ""}
              onClick={props.onConnect}
            >
              {isConnecting ? "Conectando…" : "Conectar Soulseek"}
            </button>
            <button type="button" disabled={isConnecting || isFinishing} onClick={props.onFinish}>
              {isFinishing ? "Concluindo…" : "Pular por enquanto"}
            </button>
          </div>
        </>
      )}
    </section>
  );
}
