// A standard OpenID Connect server (oidc-provider) as the program's sign-in
// service, configured the way a careful deployment for a public desktop
// client is: PKCE, rotating refresh tokens whose reuse revokes the grant,
// short-lived access tokens. Consent is given on the user's behalf, so a
// plain HTTP client can play the browser. Routes under /__test/ let a test
// hold refresh answers, leave the id token out of them, change the access
// token lifetime and revoke access tokens alone.
//
//   node sign-in-service.mjs PORT CLIENT_ID REDIRECT_URI ACCOUNT_EMAIL
//
// Prints "listening on 127.0.0.1:PORT" once it serves.
import http from 'node:http';
import Provider from 'oidc-provider';

const [port, clientId, redirectUri, email] = process.argv.slice(2);
if (!port || !clientId || !redirectUri || !email) {
  console.error('usage: node sign-in-service.mjs PORT CLIENT_ID REDIRECT_URI ACCOUNT_EMAIL');
  process.exit(2);
}
const issuer = `http://127.0.0.1:${port}`;

// What the tests steer and read.
const control = {
  holdRefreshAnswers: false,
  dropIdTokenOnRefresh: false,
  accessTokenSeconds: 300,
  waiting: [],          // resolvers of held answers
  held: 0,              // answers held so far
  accessTokens: [],     // every access token issued
  log: [],              // {route, grant, status, token?}
};
// A held answer is let go at the latest after this, so that nothing hangs.
const HOLD_LIMIT_MS = 60_000;

const provider = new Provider(issuer, {
  clients: [{
    client_id: clientId,
    application_type: 'native',
    token_endpoint_auth_method: 'none',
    redirect_uris: [redirectUri],
    grant_types: ['authorization_code', 'refresh_token'],
    response_types: ['code'],
  }],
  routes: {
    authorization: '/oauth2/authorize',
    token: '/oauth2/token',
    revocation: '/oauth2/revoke',
    userinfo: '/me',
  },
  features: {
    devInteractions: { enabled: false },
    revocation: { enabled: true },
    userinfo: { enabled: true },
  },
  pkce: { required: () => true },
  // A refresh token for every sign-in of this client, not only for
  // offline_access; each refresh answers with a new one, and a second use of
  // an old one revokes the whole grant (the server's reuse detection).
  issueRefreshToken: async (ctx, client) => client.grantTypeAllowed('refresh_token'),
  rotateRefreshToken: true,
  expiresWithSession: async () => false,
  // The e-mail in the id token, as the program reads it from there.
  conformIdTokenClaims: false,
  claims: { openid: ['sub'], email: ['email', 'email_verified'] },
  findAccount: async (ctx, sub) => ({
    accountId: sub,
    claims: async () => ({ sub, email: sub, email_verified: true }),
  }),
  ttl: {
    AccessToken: () => control.accessTokenSeconds,
    AuthorizationCode: 60,
    IdToken: 3600,
    RefreshToken: 24 * 3600,
    Grant: 24 * 3600,
    Session: 24 * 3600,
    Interaction: 600,
  },
  interactions: { url: (ctx, interaction) => `/interaction/${interaction.uid}` },
  cookies: { keys: ['sign-in-service-test-key'] },
});

function json(ctx, status, body) {
  ctx.status = status;
  ctx.type = 'application/json';
  ctx.body = body;
}

provider.use(async (ctx, next) => {
  // ---- the test's own routes ----
  if (ctx.path.startsWith('/__test/')) {
    const query = Object.fromEntries(new URL(ctx.href).searchParams);
    switch (ctx.path) {
      case '/__test/state':
        return json(ctx, 200, { held: control.held, waiting: control.waiting.length, log: control.log });
      case '/__test/set':
        if ('hold' in query) control.holdRefreshAnswers = query.hold === '1';
        if ('drop_id_token' in query) control.dropIdTokenOnRefresh = query.drop_id_token === '1';
        if ('access_token_seconds' in query) control.accessTokenSeconds = Number(query.access_token_seconds);
        return json(ctx, 200, { ok: true });
      case '/__test/release': {
        const waiting = control.waiting.splice(0);
        waiting.forEach((resolve) => resolve());
        return json(ctx, 200, { released: waiting.length });
      }
      case '/__test/revoke-access-tokens': {
        // The access tokens alone: the grant and its refresh token stay good.
        let revoked = 0;
        for (const value of control.accessTokens.splice(0)) {
          const token = await provider.AccessToken.find(value);
          if (token) {
            await token.destroy();
            revoked += 1;
          }
        }
        return json(ctx, 200, { revoked });
      }
      default:
        return json(ctx, 404, { error: 'unknown test route' });
    }
  }

  // ---- consent on the user's behalf ----
  if (ctx.path.startsWith('/interaction/')) {
    const details = await provider.interactionDetails(ctx.req, ctx.res);
    const { prompt, params, session } = details;
    let result;
    if (prompt.name === 'login') {
      result = { login: { accountId: email } };
    } else {
      const grant = details.grantId
        ? await provider.Grant.find(details.grantId)
        : new provider.Grant({ accountId: session.accountId, clientId: params.client_id });
      if (prompt.details.missingOIDCScope) grant.addOIDCScope(prompt.details.missingOIDCScope.join(' '));
      if (prompt.details.missingOIDCClaims) grant.addOIDCClaims(prompt.details.missingOIDCClaims);
      result = { consent: { grantId: await grant.save() } };
    }
    const returnTo = await provider.interactionResult(ctx.req, ctx.res, result, { mergeWithLastSubmission: true });
    ctx.status = 303;
    ctx.redirect(returnTo);
    return undefined;
  }

  // ---- the token and revocation endpoints, watched ----
  if (ctx.method === 'POST' && (ctx.path === '/oauth2/token' || ctx.path === '/oauth2/revoke')) {
    await next();
    const params = ctx.oidc?.params ?? {};
    const entry = { route: ctx.path, grant: params.grant_type ?? null, status: ctx.status };
    if (ctx.path === '/oauth2/revoke') entry.token = params.token ?? null;
    if (params.grant_type === 'refresh_token') entry.refresh_token_sent = params.refresh_token ?? null;
    if (ctx.path === '/oauth2/token' && ctx.status === 200 && ctx.body) {
      if (ctx.body.access_token) control.accessTokens.push(ctx.body.access_token);
      if (params.grant_type === 'refresh_token') {
        if (control.dropIdTokenOnRefresh) delete ctx.body.id_token;
        if (control.holdRefreshAnswers) {
          control.held += 1;
          entry.held = true;
          control.log.push(entry);
          await new Promise((resolve) => {
            control.waiting.push(resolve);
            setTimeout(resolve, HOLD_LIMIT_MS).unref();
          });
          return undefined;
        }
      }
    }
    control.log.push(entry);
    return undefined;
  }
  return next();
});

provider.on('server_error', (ctx, error) => console.error('server error:', error));

const server = http.createServer(provider.callback());
server.listen(Number(port), '127.0.0.1', () => console.log(`listening on 127.0.0.1:${port}`));
for (const signal of ['SIGTERM', 'SIGINT']) {
  process.on(signal, () => {
    control.waiting.splice(0).forEach((resolve) => resolve());
    server.close(() => process.exit(0));
    server.closeAllConnections();
  });
}
