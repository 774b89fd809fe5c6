// The first-run wizard: welcome, DJ profile, library folders, then an optional Soulseek connect.
import { useEffect, useState } from "react";
import {
  connectSoulseek,
  errorText,
  getConfig,
  listenSoulseekConnectProgress,
  pickMusicFolder,
  pickSeratoFolder,
  saveConfig,
  updateProfile,
  type Unlisten,
} from "../bridge";
import { passwordToSend } from "../integrations/connectRequest";
import { initialArtistName, initialStyles, wizardProfileRequest } from "../profileText";
import type { AccountUser, AppConfig, SoulseekConnectProgress } from "../records";
import ErrorBanner from "../widgets/ErrorBanner";
import FullPageScreen from "../widgets/FullPageScreen";
import FoldersStep from "./FoldersStep";
import IntegrationsStep from "./IntegrationsStep";
import ProfileStep from "./ProfileStep";
import WelcomeStep from "./WelcomeStep";

type Step = "welcome" | "profile" | "folders" | "integrations";
type FolderKey = "music_library_path" | "serato_library_path";

interface Props {
  user: AccountUser | null;
  onFinished(): void;
}

export default function OnboardingScreen({ user, onFinished }: Props) {
  const [step, setStep] = useState<Step>("welcome");
  const [error, setError] = useState<string | null>(null);
  const [artistName, setArtistName] = useState(() => initialArtistName(user));
  // The styles the user already has, so that "Continuar" keeps them.
  const [styles, setStyles] = useState(() => initialStyles(user));
  const [isSavingProfile, setSavingProfile] = useState(false);
  const [config, setConfig] = useState<AppConfig | null>(null);
  const [musicFolder, setMusicFolder] = useState<string | null>(null);
  const [seratoFolder, setSeratoFolder] = useState<string | null>(null);
  const [username, setUsername] = useState("");
  const [password, setPassword] = useState("");
  const [isConnecting, setConnecting] = useState(false);
  const [progress, setProgress] = useState<SoulseekConnectProgress[]>([]);
  const [isConnected, setConnected] = useState(false);
  const [isFinishing, setFinishing] = useState(false);

  useEffect(() => {
    setArtistName(initialArtistName(user));
    setStyles(initialStyles(user));
    getConfig().then(
      (loaded) => {
        setConfig(loaded);
        setMusicFolder(loaded.music_library_path);
        setSeratoFolder(loaded.serato_library_path);
      },
      (failure) => setError(errorText(failure)),
    );
  }, [user]);

  const saveProfile = async () => {
    setError(null);
    setSavingProfile(true);
    try {
      await updateProfile(wizardProfileRequest(artistName, styles));
      setStep("folders");
    } catch (failure) {
      setError(errorText(failure));
    } finally {
      setSavingProfile(false);
    }
  };

  const chooseFolder = async (key: FolderKey, pick: () => Promise<string | null>, show: (path: string) => void) => {
    setError(null);
    try {
      const path = await pick();
      if (path === null || config === null) return;
      const next = { ...config, [key]: path };
      setConfig(next);
      show(path);
      await saveConfig(next);
    } catch (failure) {
      setError(errorText(failure));
    }
  };

  const connect = async () => {
    const soulseekUser = username.trim();
    if (soulseekUser === "") return;
    setError(null);
    setProgress([]);
    setConnecting(true);
    let unlisten: Unlisten | null = null;
    try {
      unlisten = await listenSoulseekConnectProgress((payload) => setProgress((current) => [...current, payload]));
      await connectSoulseek({
        soulseek_username: soulseekUser,
        soulseek_password: passwordToSend(password),
        share_enabled: false,
        share_path: null,
        host: "127.0.0.1",
        port: 5030,
      });
      setConnected(true);
    } catch (failure) {
      setError(errorText(failure));
    } finally {
      if (unlisten !== null) await unlisten().catch(() => undefined);
      setConnecting(false);
    }
  };

  const finish = async () => {
    setError(null);
    setFinishing(true);
    try {
      // The settings as they are now, with what a connect stored meanwhile.
      const current = await getConfig();
      await saveConfig({ ...current, onboarding_completed: true });
      onFinished();
    } catch (failure) {
      setError(errorText(failure));
      setFinishing(false);
    }
  };

  return (
    <FullPageScreen>
      {step === "welcome" && (
        <WelcomeStep
          user={user}
          onStart={() => {
            setError(null);
            setStep("profile");
          }}
        />
      )}
      {step === "profile" && (
        <ProfileStep
          artistName={artistName}
          styles={styles}
          isSaving={isSavingProfile}
          onArtistNameChange={setArtistName}
          onStylesChange={setStyles}
          onContinue={saveProfile}
        />
      )}
      {step === "folders" && (
        <FoldersStep
          musicFolder={musicFolder}
          seratoFolder={seratoFolder}
          onChooseMusic={() => chooseFolder("music_library_path", pickMusicFolder, setMusicFolder)}
          onChooseSerato={() => chooseFolder("serato_library_path", pickSeratoFolder, setSeratoFolder)}
          onContinue={() => {
            setError(null);
            setStep("integrations");
          }}
        />
      )}
      {step === "integrations" && (
        <IntegrationsStep
          username={username}
          password={password}
          onUsernameChange={setUsername}
          onPasswordChange={setPassword}
          progress={progress}
          isConnecting={isConnecting}
          isConnected={isConnected}
          isFinishing={isFinishing}
          onConnect={connect}
          onFinish={finish}
        />
      )}
      <ErrorBanner error={error} />
    </FullPageScreen>
  );
}
