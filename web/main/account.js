// The account footer: one block per account state, the e-mail and the problem line.
import { send } from "../core.js";
import { byId, show, setText } from "../lib/dom.js";

const BLOCKS = { "signed-out": "signedOut", "signing-in": "signingIn", "signed-in": "signedIn" };

export function attachAccount() {
  byId("sign-in").addEventListener("click", () => send("sign_in"));
  byId("cancel-sign-in").addEventListener("click", () => send("cancel_sign_in"));
  byId("sign-out").addEventListener("click", () => send("sign_out"));
  byId("dashboard").addEventListener("click", () => send("open_dashboard"));
}

export function renderAccount(account) {
  for (const [id, state] of Object.entries(BLOCKS)) show(byId(id), account.state === state);
  setText(byId("email"), account.email);
  const problem = byId("account-problem");
  setText(problem, account.problem ?? "");
  show(problem, Boolean(account.problem));
}
