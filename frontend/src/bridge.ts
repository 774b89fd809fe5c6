// The one way the page reaches the native side: commands, events and the URL opener.
import type {
  AccountUser,
  AppConfig,
  ApplyCrateChangesRequest,
  BootstrapResult,
  ConnectSoulseekRequest,
  CredentialsStatus,
  DuplicatesScanProgress,
  SoulseekConnectProgress,
  SyncPreview,
  SyncProgress,
  SyncRequest,
  SyncResult,
  UpdateProfileRequest,
} from "./records";
import type {
  SpotifyDownloadProgress,
  SpotifyDownloadRequest,
  SpotifyDownloadResult,
  SpotifyLoadResult,
} from "./downloads/spotifyRecords";
import type { DeleteTrackResult, DuplicateScanResult } from "./duplicates/records";
import type {
  YoutubeDownloadProgress,
  YoutubeDownloadRequest,
  YoutubeDownloadResult,
  YoutubeQualityInfo,
} from "./downloads/records";

interface TavixBridge {
  invoke(command: string, args?: Record<string, unknown>): Promise<unknown>;
  transformCallback(handler: (data: unknown) => void, once?: boolean): number;
  unregisterCallback(id: number): void;
}

declare global {
  interface Window {
    __TAVIX__: TavixBridge;
  }
}

export interface TavixEvent<T> {
  event: string;
  id: number;
  payload: T;
}

export type Unlisten = () => Promise<void>;

// Rejections carry the native error text; anything else the bridge threw becomes its text form.
export function errorText(error: unknown): string {
  if (typeof error === "string") return error;
  if (error instanceof Error) return error.message;
  return String(error);
}

export function callCommand<T>(command: string, args: Record<string, unknown> = {}): Promise<T> {
  return window.__TAVIX__.invoke(command, args) as Promise<T>;
}

export async function listenEvent<T>(event: string, handler: (payload: T) => void): Promise<Unlisten> {
  const bridge = window.__TAVIX__;
  const callbackId = bridge.transformCallback((data) => handler((data as TavixEvent<T>).payload));
  let eventId: number;
  try {
    eventId = (await bridge.invoke("plugin:event|listen", {
      event,
      handler: callbackId,
    })) as number;
  } catch (error) {
    bridge.unregisterCallback(callbackId);
    throw error;
  }
  return () => unlistenEvent(event, eventId, callbackId);
}

export async function unlistenEvent(event: string, eventId: number, callbackId: number): Promise<void> {
  const bridge = window.__TAVIX__;
  bridge.unregisterCallback(callbackId);
  await bridge.invoke("plugin:event|unlisten", { event, eventId });
}

export function openUrl(url: string): Promise<void> {
  return window.__TAVIX__.invoke("plugin:opener|open_url", { url }) as Promise<void>;
}

// One thin function per command: each fixes the name and the argument keys.

export const getConfig = () => callCommand<AppConfig>("get_config");
export const saveConfig = (config: AppConfig) => callCommand<null>("save_config", { config });
export const getCredentialsStatus = () => callCommand<CredentialsStatus>("get_credentials_status");
export const pickMusicFolder = () => callCommand<string | null>("pick_music_folder");
export const pickSeratoFolder = () => callCommand<string | null>("pick_serato_folder");
export const pickDownloadFolder = () => callCommand<string | null>("pick_download_folder");
export const pickSharedFolder = () => callCommand<string | null>("pick_shared_folder");
export const pickDuplicatesFolder = () => callCommand<string | null>("pick_duplicates_folder");

export const bootstrapApp = () => callCommand<BootstrapResult>("bootstrap_app");
export const accountLogin = () => callCommand<AccountUser>("account_login");
export const accountLogout = () => callCommand<null>("account_logout");
export const acceptTerms = () => callCommand<null>("accept_terms");
export const updateProfile = (request: UpdateProfileRequest) =>
  callCommand<AccountUser>("update_profile", { request });

export const previewSync = (request: SyncRequest) =>
  callCommand<SyncPreview>("preview_sync", { request });
export const runSync = (request: SyncRequest) => callCommand<SyncResult>("run_sync", { request });
export const applyCrateChanges = (request: ApplyCrateChangesRequest) =>
  callCommand<SyncResult>("apply_crate_changes", { request });
export const scanDuplicates = (folderPath: string) =>
  callCommand<DuplicateScanResult>("scan_duplicates", { folderPath });
export const deleteDuplicateTracks = (paths: string[]) =>
  callCommand<DeleteTrackResult[]>("delete_duplicate_tracks", { paths });

export const connectSoulseek = (request: ConnectSoulseekRequest) =>
  callCommand<null>("connect_soulseek", { request });
export const disconnectSoulseek = () => callCommand<null>("disconnect_soulseek");
export const testSoulseekConnection = () => callCommand<null>("test_soulseek_connection");

export const checkYoutubeQuality = (url: string) =>
  callCommand<YoutubeQualityInfo>("check_youtube_quality", { url });
export const downloadFromYoutube = (request: YoutubeDownloadRequest) =>
  callCommand<YoutubeDownloadResult>("download_from_youtube", { request });
export const spotifyLoadUrl = (url: string) => callCommand<SpotifyLoadResult>("spotify_load_url", { url });
export const downloadSpotifyTracks = (request: SpotifyDownloadRequest) =>
  callCommand<SpotifyDownloadResult[]>("download_spotify_tracks", { request });

// One subscription per progress event, each passing only the payload on.

export const listenSyncProgress = (handler: (payload: SyncProgress) => void) =>
  listenEvent("sync-progress", handler);
export const listenDuplicatesScanProgress = (handler: (payload: DuplicatesScanProgress) => void) =>
  listenEvent("duplicates-scan-progress", handler);
export const listenYoutubeDownloadProgress = (handler: (payload: YoutubeDownloadProgress) => void) =>
  listenEvent("youtube-download-progress", handler);
export const listenSpotifyDownloadProgress = (handler: (payload: SpotifyDownloadProgress) => void) =>
  listenEvent("spotify-download-progress", handler);
export const listenSoulseekConnectProgress = (handler: (payload: SoulseekConnectProgress) => void) =>
  listenEvent("soulseek-connect-progress", handler);
