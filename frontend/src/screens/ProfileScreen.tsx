import { useEffect, useState } from "react";
import { errorText, updateProfile } from "../bridge";
import { profileFieldsOf, profileRequest, type ProfileFields } from "../profileText";
import type { AccountUser } from "../records";
import ErrorBanner from "../widgets/ErrorBanner";
import RoutedScreen from "../widgets/RoutedScreen";
import ShownValue from "../widgets/ShownValue";
import TextField from "../widgets/TextField";

interface Props {
  user: AccountUser | null;
  onSaved(): void;
}

const emptyFields: ProfileFields = {
  artist_name: "",
  city: "",
  bio: "",
  music_styles: "",
  event_types: "",
  link_instagram: "",
  link_soundcloud: "",
  link_mixcloud: "",
  link_youtube: "",
  link_website: "",
};

export default function ProfileScreen({ user, onSaved }: Props) {
  const [fields, setFields] = useState<ProfileFields>(() => (user ? profileFieldsOf(user) : emptyFields));
  const [isSaving, setSaving] = useState(false);
  const [error, setError] = useState<string | null>(null);

  useEffect(() => {
    if (user !== null) setFields(profileFieldsOf(user));
  }, [user]);

  if (user === null) {
    return (
      <RoutedScreen title="Perfil">
        <p className="muted">Carregando…</p>
      </RoutedScreen>
    );
  }

  const field = (key: keyof ProfileFields, label: string, placeholder?: string) => (
    <TextField
      label={label}
      value={fields[key]}
      placeholder={placeholder}
      disabled={isSaving}
      onChange={(value) => setFields((current) => ({ ...current, [key]: value }))}
    />
  );

  const save = async () => {
    setError(null);
    setSaving(true);
    try {
      await updateProfile(profileRequest(fields, user));
      onSaved();
    } catch (failure) {
      setError(errorText(failure));
    } finally {
      setSaving(false);
    }
  };

  return (
    <RoutedScreen title="Perfil">
      <section className="form-section">
        <h3>Dados do Spotify</h3>
        <p className="muted">Vêm da sua conta Spotify e são atualizados automaticamente a cada login.</p>
        <div className="path-row">
          {user.avatar_url && <img className="profile-avatar" src={user.avatar_url} alt={user.display_name} />}
        </div>
        <ShownValue label="Nome" value={user.display_name} />
        <ShownValue label="E-mail" value={user.email} />
        <ShownValue label="País" value={user.country} />
      </section>
      <section className="form-section">
        <h3>Perfil de DJ</h3>
        {field("artist_name", "Nome artístico")}
        {field("city", "Cidade")}
        {field("bio", "Biografia")}
        {field("music_styles", "Estilos musicais (separados por vírgula)", "house, techno, open format")}
        {field("event_types", "Tipos de evento (separados por vírgula)", "casamento, clube, corporativo")}
      </section>
      <section className="form-section">
        <h3>Links profissionais</h3>
        {field("link_instagram", "Instagram", "https://instagram.com/seu-perfil")}
        {field("link_soundcloud", "SoundCloud", "https://soundcloud.com/seu-perfil")}
        {field("link_mixcloud", "Mixcloud", "https://mixcloud.com/seu-perfil")}
        {field("link_youtube", "YouTube", "https://youtube.com/@seu-canal")}
        {field("link_website", "Site pessoal", "https://")}
      </section>
      <div className="actions">
        <button type="button" className="primary" disabled={isSaving} onClick={save}>
          {isSaving ? "Salvando…" : "Salvar perfil"}
        </button>
      </div>
      <ErrorBanner error={error} />
    </RoutedScreen>
  );
}
