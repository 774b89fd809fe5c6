// The integrations form's rules: the port text and the request that "Conectar" sends.
import type { ConnectSoulseekRequest } from "../records";

// The port typed in the form: a decimal integer read from the start of the text (an optional
// sign, then digits), or null when that gives nothing from 1 to 65535.
export function parsePortText(text: string): number | null {
  const port = Number.parseInt(text, 10);
  if (Number.isNaN(port) || port <= 0 || port > 65535) return null;
  return port;
}

export interface SoulseekForm {
  user: string;
  password: string;
  sharing: boolean;
  sharedFolder: string | null;
  host: string;
}

// The password as typed, blanks at its ends included (they are part of it); null when it is
// blank, which keeps the stored one.
export function passwordToSend(typed: string): string | null {
  return typed.trim() === "" ? null : typed;
}

export function connectRequestOf(form: SoulseekForm, port: number): ConnectSoulseekRequest {
  const host = form.host.trim();
  return {
    soulseek_username: form.user.trim(),
    soulseek_password: passwordToSend(form.password),
    share_enabled: form.sharing,
    share_path: form.sharing ? form.sharedFolder : null,
    host: host === "" ? "127.0.0.1" : host,
    port,
  };
}
