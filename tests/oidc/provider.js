// An OpenID Connect authorization server on loopback, configured as an organisation's identity
// platform would be for Quorvane, and the monitoring service's status endpoint, which accepts
// its access tokens. Prints its address and serves until it is ended.
//
//   node provider.js [--offline-access] [--access-token-seconds N] [--token-delay-ms N]
//
// --offline-access   the organisation allows Quorvane offline access: the consent page grants
//                    it, and the platform issues refresh tokens to Quorvane. Without it the
//                    platform follows OpenID Connect alone, which ignores offline_access unless
//                    the sign-in asks for consent.
// --access-token-seconds N
//                    the access tokens' lifetime (default one hour).
// --token-delay-ms N the token endpoint answers N milliseconds after it has done its work (a
//                    refresh token it rotated is already spent), as a busy platform would.
//
// Test accounts sign in with the password "correct horse". Revoking a refresh token at the
// revocation endpoint (/token/revocation) ends its whole grant. POST /control/offline-access with
// the form allowed=yes or allowed=no changes what the organisation allows from then on; grants
// made before stay as they are.

'use strict';

const crypto = require('crypto');
const http = require('http');
const querystring = require('querystring');
const { Provider, interactionPolicy } = require('oidc-provider');

const options = { offlineAccess: false, accessTokenSeconds: 3600, tokenDelayMs: 0 };
for (let i = 2; i < process.argv.length; i += 1) {
  if (process.argv[i] === '--offline-access') {
    options.offlineAccess = true;
  } else if (process.argv[i] === '--access-token-seconds' && /^[0-9]+$/.test(process.argv[i + 1] || '')) {
    options.accessTokenSeconds = Number(process.argv[i + 1]);
    i += 1;
  } else if (process.argv[i] === '--token-delay-ms' && /^[0-9]+$/.test(process.argv[i + 1] || '')) {
    options.tokenDelayMs = Number(process.argv[i + 1]);
    i += 1;
  } else {
    process.stderr.write(`provider.js: unknown argument ${process.argv[i]}\n`);
    process.exit(2);
  }
}

const clientId = 'quorvane-tests';
const apiResource = 'api://quorvane-demo';
const apiScope = `${apiResource}/status.read`;
const password = 'correct horse';
const accounts = {
  dana: { preferred_username: 'dana@contoso.example', name: 'Dana Scully' },
  sam: { preferred_username: 'sam@contoso.example', name: 'Sam Tyler' },
};

const escape = (text) => String(text).replace(/[&<>"']/g, (c) => `&#${c.charCodeAt(0)};`);
const page = (title, body) => `<!DOCTYPE html><html><head><meta charset="utf-8"><title>${escape(title)}</title></head><body><h1>${escape(title)}</h1>${body}</body></html>`;

// Quorvane asks the user to pick an account (prompt=select_account): a prompt the platform offers.
const policy = interactionPolicy.base();
policy.add(new interactionPolicy.Prompt({ name: 'select_account', requestable: true }), 0);

// Quorvane's redirect address uses the private-use scheme "quorvaneapp:", which holds no dot, and
// this server refuses such a scheme for native clients ("redirect_uris for native clients using
// Custom URI scheme should use reverse domain name based scheme"), as RFC 8252 asks. Many
// platforms accept it; this one is told to let that one refusal pass, and nothing else.
function allowSchemeWithoutDot(provider) {
  const { invalidate } = provider.Client.Schema.prototype;
  provider.Client.Schema.prototype.invalidate = function invalidateUnlessScheme(message, code) {
    if (message.endsWith('for native clients using Custom URI scheme should use reverse domain name based scheme')) return;
    invalidate.call(this, message, code);
  };
}

function readForm(req) {
  return new Promise((resolve, reject) => {
    let body = '';
    req.setEncoding('utf8');
    req.on('data', (chunk) => {
      body += chunk;
      if (body.length > 64 * 1024) reject(new Error('form too large'));
    });
    req.on('end', () => resolve(querystring.parse(body)));
    req.on('error', reject);
  });
}

async function start() {
  const listener = http.createServer();
  await new Promise((resolve) => listener.listen(0, '127.0.0.1', resolve));
  const issuer = `http://127.0.0.1:${listener.address().port}`;

  const provider = new Provider(issuer, {
    clients: [{
      client_id: clientId,
      application_type: 'native',
      token_endpoint_auth_method: 'none',
      grant_types: ['authorization_code', 'refresh_token'],
      response_types: ['code'],
      redirect_uris: ['quorvaneapp://auth'],
    }],
    routes: {
      authorization: '/organizations/oauth2/v2.0/authorize',
      token: '/organizations/oauth2/v2.0/token',
    },
    pkce: { methods: ['S256'], required: () => true },
    scopes: ['openid', 'offline_access', 'profile'],
    claims: { openid: ['sub'], profile: ['preferred_username', 'name'] },
    async findAccount(ctx, sub) {
      if (!accounts[sub]) return undefined;
      return { accountId: sub, claims: async () => ({ sub, ...accounts[sub] }) };
    },
    features: {
      devInteractions: { enabled: false },
      revocation: { enabled: true },
      // Quorvane names its API by a scope and sends no resource parameter, so the API is the
      // default resource, also on refresh. Without that, the platform drops the API scope in
      // silence and its access tokens are good for the userinfo endpoint only.
      resourceIndicators: {
        enabled: true,
        defaultResource: () => apiResource,
        useGrantedResource: () => true,
        getResourceServerInfo: (ctx, resource) => {
          if (resource !== apiResource) throw new Provider.errors.InvalidTarget();
          return { scope: apiScope, accessTokenFormat: 'opaque', audience: apiResource };
        },
      },
    },
    rotateRefreshToken: true,
    // Where the organisation allows offline access, Quorvane gets refresh tokens even though its
    // sign-in does not ask for consent, and so loses offline_access from its request.
    issueRefreshToken: async (ctx, client, code) => client.grantTypeAllowed('refresh_token')
      && (code.scopes.has('offline_access') || options.offlineAccess),
    // A refresh token outlives the browser's session where offline access is allowed.
    expiresWithSession: async (ctx, token) => !(token.scopes.has('offline_access') || options.offlineAccess),
    ttl: { AccessToken: options.accessTokenSeconds },
    interactions: { policy, url: (ctx, interaction) => `/interaction/${interaction.uid}` },
    cookies: { keys: [crypto.randomBytes(32).toString('base64')] },
    jwks: { keys: [crypto.generateKeyPairSync('rsa', { modulusLength: 2048 }).privateKey.export({ format: 'jwk' })] },
  });

  provider.use(async (ctx, next) => {
    await next();
    if (ctx.path === '/organizations/oauth2/v2.0/token' && options.tokenDelayMs > 0) {
      await new Promise((resolve) => setTimeout(resolve, options.tokenDelayMs));
    }
  });

  allowSchemeWithoutDot(provider);

  async function interaction(req, res, uid, action) {
    const details = await provider.interactionDetails(req, res);
    if (details.uid !== uid) throw new Error('interaction mismatch');
    const { prompt, params } = details;

    if (req.method === 'GET') {
      res.setHeader('Content-Type', 'text/html; charset=utf-8');
      if (prompt.name === 'consent') {
        const scopes = new Set(String(params.scope || '').split(' ').filter(Boolean));
        scopes.delete('offline_access');
        if (options.offlineAccess) scopes.add('offline_access');
        const items = [...scopes].map((s) => `<li>${escape(s)}</li>`).join('');
        res.end(page('Allow Quorvane', `<p>Quorvane asks for:</p><ul>${items}</ul>`
          + `<form method="post" action="/interaction/${escape(uid)}/confirm"><button type="submit">Allow</button></form>`));
      } else {
        res.end(page('Sign in', `<form method="post" action="/interaction/${escape(uid)}/login">`
          + '<input name="login" autocomplete="username"><input name="password" type="password">'
          + '<button type="submit">Sign in</button></form>'));
      }
      return;
    }

    if (action === 'login') {
      const form = await readForm(req);
      if (!accounts[form.login] || form.password !== password) {
        res.statusCode = 403;
        res.setHeader('Content-Type', 'text/html; charset=utf-8');
        res.end(page('Sign in', '<p>Wrong user name or password.</p>'));
        return;
      }
      await provider.interactionFinished(req, res, { select_account: {}, login: { accountId: form.login } },
        { mergeWithLastSubmission: false });
      return;
    }

    if (action === 'confirm' && prompt.name === 'consent') {
      await readForm(req);
      const grant = details.grantId
        ? await provider.Grant.find(details.grantId)
        : new provider.Grant({ accountId: details.session.accountId, clientId: params.client_id });
      const scopes = (prompt.details.missingOIDCScope || []).filter((s) => s !== 'offline_access');
      if (options.offlineAccess) scopes.push('offline_access');
      if (scopes.length) grant.addOIDCScope(scopes.join(' '));
      if (prompt.details.missingOIDCClaims) grant.addOIDCClaims(prompt.details.missingOIDCClaims);
      for (const [resource, resourceScopes] of Object.entries(prompt.details.missingResourceScopes || {})) {
        grant.addResourceScope(resource, resourceScopes.join(' '));
      }
      const grantId = await grant.save();
      await provider.interactionFinished(req, res, { consent: { grantId } }, { mergeWithLastSubmission: true });
      return;
    }
    res.statusCode = 400;
    res.end();
  }

  // The monitoring service: a calm status document for any valid access token of the API.
  async function status(req, res) {
    const bearer = /^Bearer (.+)$/.exec(req.headers.authorization || '');
    const token = bearer && await provider.AccessToken.find(bearer[1]);
    res.setHeader('Content-Type', 'application/json');
    if (!token || token.aud !== apiResource) {
      res.statusCode = 401;
      res.setHeader('WWW-Authenticate', 'Bearer error="invalid_token"');
      res.end(JSON.stringify({ error: 'invalid_token' }));
      return;
    }
    res.end(JSON.stringify({
      last_run: new Date().toISOString(),
      providers: [{ key: 'nimbus', name: 'Nimbus Cloud', state: 'ok', open: [] }],
      active_incidents: [],
    }));
  }

  const callback = provider.callback();
  listener.on('request', async (req, res) => {
    try {
      const path = req.url.split('?')[0];
      const match = /^\/interaction\/([^/]+)(?:\/(login|confirm))?$/.exec(path);
      if (match) {
        await interaction(req, res, match[1], match[2]);
      } else if (path === '/api/v1/status' && req.method === 'GET') {
        await status(req, res);
      } else if (path === '/control/offline-access' && req.method === 'POST') {
        const { allowed } = await readForm(req);
        if (allowed !== 'yes' && allowed !== 'no') res.statusCode = 400;
        else options.offlineAccess = allowed === 'yes';
        res.end();
      } else {
        callback(req, res);
      }
    } catch (error) {
      res.statusCode = 500;
      res.end(String(error && error.message));
    }
  });
  process.stdout.write(`${issuer}\n`);
}

start().catch((error) => {
  process.stderr.write(`provider.js: ${error.stack || error}\n`);
  process.exit(1);
});
