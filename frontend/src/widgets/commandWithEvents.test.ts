import { describe, expect, it } from "vitest";
import { errorText } from "../bridge";
import { commandWithEventsRunner, type CommandWithEvents } from "./commandWithEvents";

function deferred<T>() {
  let resolve!: (value: T) => void;
  let reject!: (failure: unknown) => void;
  const promise = new Promise<T>((onResolve, onReject) => {
    resolve = onResolve;
    reject = onReject;
  });
  return { promise, resolve, reject };
}

// Lets every promise that can move on do so.
const settle = () => new Promise((done) => setTimeout(done, 0));

interface Faults {
  listen?: boolean;
  command?: boolean;
  reply?: boolean;
  unlisten?: boolean;
}

// A stand-in native side with one event stream and a command the test answers, and a screen
// that writes down everything it is handed, in the order it gets it.
function stage(faults: Faults = {}) {
  const log: string[] = [];
  const listening = deferred<void>();
  const answer = deferred<string>();
  let deliver: ((payload: string) => void) | null = null;
  const steps: CommandWithEvents<string, string> = {
    async listen(handler) {
      log.push("listen");
      await listening.promise;
      if (faults.listen) throw new Error("no listener");
      deliver = handler;
      return async () => {
        log.push("unlisten");
        // The stream stays open only on a failed unlisten.
        if (faults.unlisten) throw new Error("unlisten failed");
        deliver = null;
      };
    },
    command() {
      log.push("command");
      return answer.promise;
    },
    onEvent: (payload) => log.push(`event ${payload}`),
    onReply(reply) {
      log.push(`reply ${reply}`);
      if (faults.reply) throw new Error("reply not shown");
    },
    onError: (failure) => log.push(`error ${errorText(failure)}`),
  };
  // An event sent while nobody listens reaches no one.
  const emit = (payload: string) => deliver?.(payload);
  const finish = () => (faults.command ? answer.reject(new Error("command failed")) : answer.resolve("done"));
  return { log, steps, listening, emit, finish };
}

describe("a command with its events", () => {
  it("delivers the events, then the reply, then ends the subscription", async () => {
    const runner = commandWithEventsRunner();
    const { log, steps, listening, emit, finish } = stage();
    const running = runner.run(steps);
    await settle();
    expect(log).toEqual(["listen"]);
    listening.resolve();
    await settle();
    emit("1");
    emit("2");
    finish();
    expect(await running).toBe(true);
    expect(log).toEqual(["listen", "command", "event 1", "event 2", "reply done", "unlisten"]);
  });

  it("keeps listening until an asynchronous reply handler is done", async () => {
    const runner = commandWithEventsRunner();
    const { log, steps, listening, emit, finish } = stage();
    const reloaded = deferred<void>();
    const running = runner.run({
      ...steps,
      async onReply(reply) {
        log.push(`reply ${reply}`);
        await reloaded.promise;
        log.push("reloaded");
      },
    });
    listening.resolve();
    await settle();
    finish();
    await settle();
    emit("during the reload");
    reloaded.resolve();
    expect(await running).toBe(true);
    expect(log).toEqual(["listen", "command", "reply done", "event during the reload", "reloaded", "unlisten"]);
  });

  it.each<[string, Faults, string[]]>([
    ["listening fails", { listen: true }, ["listen", "error no listener"]],
    ["the command fails", { command: true }, ["listen", "command", "error command failed", "unlisten"]],
    [
      "handling the reply fails",
      { reply: true },
      ["listen", "command", "reply done", "error reply not shown", "unlisten"],
    ],
    ["unlistening fails", { unlisten: true }, ["listen", "command", "reply done", "unlisten"]],
  ])("ends in order when %s", async (_, faults, expected) => {
    const runner = commandWithEventsRunner();
    const { log, steps, listening, finish } = stage(faults);
    listening.resolve();
    finish();
    expect(await runner.run(steps)).toBe(true);
    expect(log).toEqual(expected);
  });

  it.each<[string, Faults]>([
    ["a reply", {}],
    ["a failure", { command: true }],
  ])("closed while the command runs, unlistens at once and hands on no later event nor %s", async (_, faults) => {
    const runner = commandWithEventsRunner();
    const { log, steps, listening, emit, finish } = stage(faults);
    const running = runner.run(steps);
    listening.resolve();
    await settle();
    emit("1");
    runner.close();
    expect(log).toEqual(["listen", "command", "event 1", "unlisten"]);
    emit("2");
    finish();
    expect(await running).toBe(false);
    expect(log).toEqual(["listen", "command", "event 1", "unlisten"]);
  });

  it("closed while the listener is being set up, still ends the subscription", async () => {
    const runner = commandWithEventsRunner();
    const { log, steps, listening, emit, finish } = stage();
    const running = runner.run(steps);
    await settle();
    runner.close();
    listening.resolve();
    await settle();
    emit("1");
    finish();
    expect(await running).toBe(false);
    expect(log).toEqual(["listen", "command", "unlisten"]);
  });

  it("shown again after closing, delivers again", async () => {
    const runner = commandWithEventsRunner();
    runner.close();
    runner.open();
    const { log, steps, listening, emit, finish } = stage();
    const running = runner.run(steps);
    listening.resolve();
    await settle();
    emit("1");
    finish();
    expect(await running).toBe(true);
    expect(log).toEqual(["listen", "command", "event 1", "reply done", "unlisten"]);
  });
});
