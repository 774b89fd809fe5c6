import { describe, expect, it } from "vitest";
import {
  initialArtistName,
  initialStyles,
  joinList,
  profileFieldsOf,
  profileRequest,
  splitList,
  wizardProfileRequest,
} from "./profileText";
import type { AccountUser } from "./records";

function user(changes: Partial<AccountUser> = {}): AccountUser {
  return {
    id: "u1",
    spotify_id: "s1",
    email: null,
    display_name: "DJ Teste",
    avatar_url: null,
    country: null,
    roles: [],
    locale: "pt-BR",
    last_login_at: null,
    artist_name: null,
    city: null,
    bio: null,
    music_styles: [],
    event_types: [],
    link_instagram: null,
    link_soundcloud: null,
    link_mixcloud: null,
    link_youtube: null,
    link_website: null,
    ...changes,
  };
}

describe("lists typed as comma-separated text", () => {
  it.each([
    ["", []],
    ["   ", []],
    ["house", ["house"]],
    [" house ,  techno ", ["house", "techno"]],
    ["house, , ,techno,", ["house", "techno"]],
    [",,open format , funk", ["open format", "funk"]],
  ])("%j splits into %j", (text, expected) => {
    expect(splitList(text)).toEqual(expected);
  });

  it("joins a list so that splitting gives it back", () => {
    const styles = ["house", "open format", "funk"];
    expect(joinList(styles)).toBe("house, open format, funk");
    expect(splitList(joinList(styles))).toEqual(styles);
  });
});

describe("the wizard's profile", () => {
  it.each([
    ["no user", null, ""],
    ["a null artist name takes the display name", user({ artist_name: null }), "DJ Teste"],
    ["an empty artist name stays empty", user({ artist_name: "" }), ""],
    ["an artist name wins", user({ artist_name: "Kaleb" }), "Kaleb"],
  ])("%s", (_name, given, expected) => {
    expect(initialArtistName(given)).toBe(expected);
  });

  it("starts the styles with the ones the user has", () => {
    expect(initialStyles(null)).toBe("");
    expect(initialStyles(user({ music_styles: ["house", "open format"] }))).toBe("house, open format");
  });

  it("leaves out an empty artist name and always sends the styles", () => {
    expect(wizardProfileRequest("   ", "")).toEqual({ music_styles: [] });
    expect(wizardProfileRequest("  Kaleb ", "house, ,techno,")).toEqual({
      artist_name: "Kaleb",
      music_styles: ["house", "techno"],
    });
  });
});

describe("the profile screen's request", () => {
  it("trims the fields, leaves out the empty ones the service does not hold and splits the lists", () => {
    const holder = user();
    const fields = { ...profileFieldsOf(holder), artist_name: "  Kaleb ", link_website: " https://kaleb.dj " };
    fields.music_styles = "house, , techno,";
    expect(profileRequest(fields, holder)).toEqual({
      artist_name: "Kaleb",
      link_website: "https://kaleb.dj",
      music_styles: ["house", "techno"],
      event_types: [],
    });
  });

  it("sends an empty text for a field that the user emptied, so that it is cleared", () => {
    const holder = user({ city: "Recife", bio: "Toco house", music_styles: ["house"], event_types: ["clube"] });
    const fields = { ...profileFieldsOf(holder), city: "   ", music_styles: "", event_types: " , " };
    expect(profileRequest(fields, holder)).toEqual({
      city: "",
      bio: "Toco house",
      music_styles: [],
      event_types: [],
    });
  });

  it("fills the fields from the user, lists joined and nulls empty", () => {
    const fields = profileFieldsOf(user({ city: "Recife", event_types: ["casamento", "clube"] }));
    expect(fields.city).toBe("Recife");
    expect(fields.bio).toBe("");
    expect(fields.event_types).toBe("casamento, clube");
  });
});
