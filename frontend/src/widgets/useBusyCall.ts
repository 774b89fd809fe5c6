import { useState } from "react";
import { errorText } from "../bridge";

// Runs one native call at a time for a button: clears the last error, marks the button busy
// while the call runs, and keeps the call's error text for the screen's banner.
export function useBusyCall(initialError: string | null = null) {
  const [isBusy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(initialError);

  const run = async (call: () => Promise<void>) => {
    setError(null);
    setBusy(true);
    try {
      await call();
    } catch (failure) {
      setError(errorText(failure));
    } finally {
      setBusy(false);
    }
  };

  return { isBusy, error, run };
}
