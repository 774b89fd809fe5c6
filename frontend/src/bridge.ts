// The one way the page reaches the native side: commands, events and the URL opener.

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
      target: { kind: "Any" },
      handler: callbackId,
    })) as number;
  } catch (error) {
    bridge.unregisterCallback(callbackId);
    throw error;
  }
  return async () => {
    bridge.unregisterCallback(callbackId);
    await bridge.invoke("plugin:event|unlisten", { event, eventId });
  };
}

export function openUrl(url: string, openWith?: string): Promise<void> {
  const args: Record<string, unknown> = { url };
  if (openWith !== undefined) args.with = openWith;
  return window.__TAVIX__.invoke("plugin:opener|open_url", args) as Promise<void>;
}
