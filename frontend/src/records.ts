// The records that the native commands reply and take, as the page sees them (snake_case).

export interface AppConfig {
  music_library_path: string | null;
  serato_library_path: string | null;
  sort_alphabetically: boolean;
  download_destination_path: string | null;
  soulseek_username: string | null;
  slskd_port: number;
  slskd_host: string;
  soulseek_share_enabled: boolean;
  soulseek_share_path: string | null;
  installation_id: string | null;
  onboarding_completed: boolean;
}

export interface CredentialsStatus {
  tavix_logged_in: boolean;
  soulseek_password_set: boolean;
}

export interface ServiceStatus {
  available: boolean;
  maintenance_message: string | null;
}

// Only the keys that the page reads; the service sends more.
export interface BootstrapConfig {
  terms_url: string | null;
  privacy_url: string | null;
}

export interface VersionCheck {
  update_available: boolean;
  mandatory: boolean;
  current_version: string;
  latest_version: string;
  download_url: string | null;
  release_notes: string | null;
}

export interface AccountUser {
  id: string;
  spotify_id: string;
  email: string | null;
  display_name: string;
  avatar_url: string | null;
  country: string | null;
  roles: string[];
  locale: string;
  last_login_at: string | null;
  artist_name: string | null;
  city: string | null;
  bio: string | null;
  music_styles: string[];
  event_types: string[];
  link_instagram: string | null;
  link_soundcloud: string | null;
  link_mixcloud: string | null;
  link_youtube: string | null;
  link_website: string | null;
}

export interface BootstrapResult {
  service: ServiceStatus;
  user: AccountUser | null;
  config: BootstrapConfig | null;
  version_check: VersionCheck | null;
  terms_acceptance_required: boolean;
}

export interface UpdateProfileRequest {
  artist_name?: string;
  city?: string;
  bio?: string;
  music_styles?: string[];
  event_types?: string[];
  link_instagram?: string;
  link_soundcloud?: string;
  link_mixcloud?: string;
  link_youtube?: string;
  link_website?: string;
}

export interface SyncRequest {
  music_library_path: string;
  serato_library_path: string;
  sort_alphabetically: boolean;
}

export interface CrateFileOperation {
  from: string;
  to: string;
}

export interface CrateReferenceAddition {
  track_path: string;
  crate_file_name: string;
}

export interface ApplyCrateChangesRequest extends SyncRequest {
  operations: CrateFileOperation[];
  references: CrateReferenceAddition[];
}

export interface ConnectSoulseekRequest {
  soulseek_username: string;
  soulseek_password: string | null;
  share_enabled: boolean;
  share_path: string | null;
  host: string;
  port: number;
}

export type SoulseekConnectPhase =
  | "checking_installation"
  | "downloading"
  | "installing"
  | "writing_config"
  | "starting_service"
  | "connecting_to_network"
  | "connected";

export interface SoulseekConnectProgress {
  phase: SoulseekConnectPhase;
  message: string;
}

export interface SyncProgress {
  current: number;
  total: number;
  message: string;
  file_name: string | null;
}

export interface DuplicatesScanProgress {
  phase: "discovering" | "reading_tags";
  current: number;
  total: number;
  file_name: string | null;
}

export type CrateChangeKind = "new" | "updated" | "unchanged" | "removed" | "adopted_existing";

export interface CrateChange {
  kind: CrateChangeKind;
  file_name: string;
  source_path: string[];
  tracks_before: string[];
  tracks_after: string[];
  added_tracks: string[];
  removed_tracks: string[];
  order_changed: boolean;
  extra_tracks: string[];
}

export interface SyncPreview {
  changes: CrateChange[];
  total_tracks_scanned: number;
  total_directories_scanned: number;
  root_level_track_count: number;
}

export interface SyncResult {
  created: number;
  updated: number;
  removed: number;
  adopted: number;
  unchanged: number;
  backup_session_id: string;
  backup_dir: string | null;
  crate_order_updated: boolean;
  crate_order_warning: string | null;
}
