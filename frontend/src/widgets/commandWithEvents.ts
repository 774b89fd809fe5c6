// A native command whose progress events reach the screen while it runs. The subscription opens
// before the command starts and ends after its reply was handled, after a failure, or when the
// screen closes, whichever comes first; leaving the screen does not stop the job natively.
import type { Unlisten } from "../bridge";

export interface CommandWithEvents<P, R> {
  listen(handler: (payload: P) => void): Promise<Unlisten>;
  command(): Promise<R>;
  // The three below run only while the screen is shown.
  onEvent(payload: P): void;
  // Awaited before the subscription ends, so events sent meanwhile still arrive (the last
  // progress flushed before the result, a reload after it).
  onReply(reply: R): void | Promise<void>;
  // A failure to listen, of the command or of `onReply`.
  onError(failure: unknown): void;
}

export interface CommandWithEventsRunner {
  // Resolves once the subscription has ended, telling whether the screen is still shown.
  run<P, R>(steps: CommandWithEvents<P, R>): Promise<boolean>;
  // The screen is shown (again, after a remount).
  open(): void;
  // The screen closed: the subscription ends now.
  close(): void;
}

export function commandWithEventsRunner(): CommandWithEventsRunner {
  let shown = true;
  let subscription: Unlisten | null = null;
  const end = async () => {
    const stop = subscription;
    subscription = null;
    await stop?.().catch(() => undefined);
  };
  // Detached calls (`const { run } = runner`) must work too: no `this` here.
  return {
    async run({ listen, command, onEvent, onReply, onError }) {
      try {
        subscription = await listen((payload) => {
          if (shown) onEvent(payload);
        });
        const reply = await command();
        if (shown) await onReply(reply);
      } catch (failure) {
        if (shown) onError(failure);
      }
      await end();
      return shown;
    },
    open() {
      shown = true;
    },
    close() {
      shown = false;
      void end();
    },
  };
}
