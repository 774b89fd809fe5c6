// "Integrações": the Soulseek connection through slskd, YouTube's standing, and what may come.
import { useEffect, useState } from "react";
import {
  connectSoulseek,
  disconnectSoulseek,
  errorText,
  getConfig,
  getCredentialsStatus,
  listenSoulseekConnectProgress,
  pickDownloadFolder,
  pickSharedFolder,
  saveConfig,
  testSoulseekConnection,
} from "../bridge";
import { connectRequestOf, parsePortText, type SoulseekForm } from "../integrations/connectRequest";
import SoulseekSection from "../integrations/SoulseekSection";
import type { CredentialsStatus, SoulseekConnectProgress } from "../records";
import ErrorBanner from "../widgets/ErrorBanner";
import RoutedScreen from "../widgets/RoutedScreen";

type TestResult = "ok" | "failed" | null;

export default function IntegrationsScreen() {
  const [isLoaded, setLoaded] = useState(false);
  const [credentials, setCredentials] = useState<CredentialsStatus | null>(null);
  const [error, setError] = useState<string | null>(null);
  // Counts the refused ports: pressing "Conectar" again shows the same notice again.
  const [portRefusals, setPortRefusals] = useState(0);
  const [form, setForm] = useState<SoulseekForm>({
    user: "",
    password: "",
    sharing: false,
    sharedFolder: null,
    host: "127.0.0.1",
  });
  const [isPasswordInputAsked, setPasswordInputAsked] = useState(false);
  const [portText, setPortText] = useState("5030");
  const [downloadFolder, setDownloadFolder] = useState<string | null>(null);
  const [isConnecting, setConnecting] = useState(false);
  const [isDisconnecting, setDisconnecting] = useState(false);
  const [isTesting, setTesting] = useState(false);
  const [testResult, setTestResult] = useState<TestResult>(null);
  const [progress, setProgress] = useState<SoulseekConnectProgress[]>([]);
  const [connectError, setConnectError] = useState<string | null>(null);

  const readCredentials = async () => {
    const status = await getCredentialsStatus();
    setCredentials(status);
    if (!status.soulseek_password_set) setPasswordInputAsked(true);
  };

  useEffect(() => {
    getConfig().then(
      (config) => {
        setForm({
          user: config.soulseek_username ?? "",
          password: "",
          sharing: config.soulseek_share_enabled,
          sharedFolder: config.soulseek_share_path,
          host: config.slskd_host,
        });
        setPortText(String(config.slskd_port));
        setDownloadFolder(config.download_destination_path);
        setLoaded(true);
      },
      () => {},
    );
    readCredentials().catch(() => setPasswordInputAsked(true));
  }, []);

  const changeForm = (change: Partial<SoulseekForm>) => setForm((current) => ({ ...current, ...change }));

  const connect = async () => {
    const port = parsePortText(portText);
    if (port === null) {
      setError("Porta do Soulseek inválida.");
      setPortRefusals((count) => count + 1);
      return;
    }
    setError(null);
    setConnectError(null);
    setProgress([]);
    setTestResult(null);
    setConnecting(true);
    let unlisten: (() => void) | null = null;
    try {
      unlisten = await listenSoulseekConnectProgress((payload) => setProgress((current) => [...current, payload]));
      await connectSoulseek(connectRequestOf(form, port));
      changeForm({ password: "" });
      setPasswordInputAsked(false);
      await readCredentials();
    } catch (failure) {
      setConnectError(errorText(failure));
    } finally {
      unlisten?.();
      setConnecting(false);
    }
  };

  const test = async () => {
    setError(null);
    setTesting(true);
    setTestResult(null);
    try {
      await testSoulseekConnection();
      setTestResult("ok");
    } catch (failure) {
      setTestResult("failed");
      setError(errorText(failure));
    } finally {
      setTesting(false);
    }
  };

  const disconnect = async () => {
    setError(null);
    setDisconnecting(true);
    try {
      await disconnectSoulseek();
      setTestResult(null);
      setProgress([]);
      setPasswordInputAsked(true);
      await readCredentials();
    } catch (failure) {
      setError(errorText(failure));
    } finally {
      setDisconnecting(false);
    }
  };

  const chooseSharedFolder = async () => {
    setError(null);
    try {
      const path = await pickSharedFolder();
      if (path !== null) changeForm({ sharedFolder: path });
    } catch (failure) {
      setError(errorText(failure));
    }
  };

  const chooseDownloadFolder = async () => {
    setError(null);
    try {
      const path = await pickDownloadFolder();
      if (path === null) return;
      // The settings as they are now, with what a connect stored meanwhile.
      const config = await getConfig();
      setDownloadFolder(path);
      await saveConfig({ ...config, download_destination_path: path });
    } catch (failure) {
      setError(errorText(failure));
    }
  };

  return (
    <RoutedScreen title="Integrações">
      {!isLoaded ? (
        <p className="muted">Carregando…</p>
      ) : (
        <>
          <SoulseekSection
            form={form}
            portText={portText}
            downloadFolder={downloadFolder}
            showsStoredPassword={!isPasswordInputAsked && credentials?.soulseek_password_set === true}
            isConnecting={isConnecting}
            isTesting={isTesting}
            isDisconnecting={isDisconnecting}
            testSucceeded={testResult === "ok"}
            progress={progress}
            connectError={connectError}
            onFormChange={changeForm}
            onPortTextChange={setPortText}
            onChangePassword={() => setPasswordInputAsked(true)}
            onChooseDownloadFolder={chooseDownloadFolder}
            onChooseSharedFolder={chooseSharedFolder}
            onConnect={connect}
            onTest={test}
            onDisconnect={disconnect}
          />
          <section className="form-section">
            <h3>YouTube</h3>
            <p className="muted">
              Sempre disponível, sem necessidade de conta ou configuração. Usado como busca por link direto e como
              alternativa automática quando uma faixa do Spotify não é encontrada no Soulseek.
            </p>
            <div className="path-row">
              <span className="path-value">Disponível ✓</span>
            </div>
          </section>
          <section className="form-section">
            <h3>Mais integrações</h3>
            <p className="muted">Novas plataformas de busca e download aparecerão aqui conforme forem adicionadas.</p>
          </section>
        </>
      )}
      <ErrorBanner error={error} shownAt={portRefusals} />
    </RoutedScreen>
  );
}
