import { describe, expect, it } from "vitest";
import { connectRequestOf, parsePortText, passwordToSend } from "./connectRequest";

describe("parsePortText", () => {
  it.each([
    ["5030", 5030],
    ["65535", 65535],
    ["1", 1],
    ["+80", 80],
    ["8080abc", 8080],
    [" 42", 42],
    ["0", null],
    ["-5", null],
    ["65536", null],
    ["", null],
    ["abc", null],
  ])("%j gives %j", (text, port) => {
    expect(parsePortText(text)).toBe(port);
  });
});

describe("connectRequestOf", () => {
  const form = { user: "  dj  ", password: "  ", sharing: false, sharedFolder: "/m", host: " " };

  it("trims, keeps the stored password and defaults the host", () => {
    expect(connectRequestOf(form, 5030)).toEqual({
      soulseek_username: "dj",
      soulseek_password: null,
      share_enabled: false,
      share_path: null,
      host: "127.0.0.1",
      port: 5030,
    });
  });

  it("sends the shared folder only while sharing is on", () => {
    const request = connectRequestOf({ ...form, password: " s ", sharing: true, host: "10.0.0.2" }, 6000);
    expect(request).toMatchObject({ soulseek_password: " s ", share_enabled: true, share_path: "/m", host: "10.0.0.2" });
    expect(connectRequestOf({ ...form, sharing: true, sharedFolder: null }, 1).share_path).toBeNull();
  });
});

describe("passwordToSend", () => {
  // Blanks at the ends are part of a password; only a blank field keeps the stored one.
  it.each([
    [" s ", " s "],
    ["\tsenha com espaço  ", "\tsenha com espaço  "],
    ["s", "s"],
    ["", null],
    ["   ", null],
  ])("%j gives %j", (typed, sent) => {
    expect(passwordToSend(typed)).toBe(sent);
  });
});
