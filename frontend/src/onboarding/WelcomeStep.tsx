import type { AccountUser } from "../records";

export default function WelcomeStep({ user, onStart }: { user: AccountUser | null; onStart(): void }) {
  return (
    <>
      <h2>{user ? `Bem-vindo, ${user.display_name}!` : "Bem-vindo!"}</h2>
      <p className="muted">
        Vamos configurar rapidamente seu perfil, sua biblioteca e as integrações disponíveis. Cada etapa pode ser
        pulada e ajustada depois em Perfil, Configurações ou Integrações.
      </p>
      <div className="actions actions-centered">
        <button type="button" className="primary" onClick={onStart}>
          Começar
        </button>
      </div>
    </>
  );
}
