// Minisign signatures made at test time: an Ed25519 key pair generated for
// the run (never stored), the pre-hashed "ED" signature over a file, and its
// check. Not a test file itself.
import crypto from 'node:crypto';

const blake2b = (bytes) => crypto.createHash('blake2b512').update(bytes).digest();

export function makeSigner() {
  const { publicKey, privateKey } = crypto.generateKeyPairSync('ed25519');
  const keyId = crypto.randomBytes(8);
  const rawPublic = publicKey.export({ format: 'der', type: 'spki' }).subarray(-32);
  return {
    publicKeyText: `untrusted comment: minisign public key ${keyId.toString('hex').toUpperCase()}\n`
      + `${Buffer.concat([Buffer.from('Ed'), keyId, rawPublic]).toString('base64')}\n`,
    // The text of a signature file over `bytes` with the given trusted comment.
    sign(bytes, trustedComment) {
      const signature = crypto.sign(null, blake2b(bytes), privateKey);
      const global = crypto.sign(null, Buffer.concat([signature, Buffer.from(trustedComment)]), privateKey);
      return `untrusted comment: signature from a test key\n${Buffer.concat([Buffer.from('ED'), keyId, signature]).toString('base64')}\n`
        + `trusted comment: ${trustedComment}\n${global.toString('base64')}\n`;
    },
    // True when the signature file text is this key's over `bytes`, trusted comment included.
    verify(signatureText, bytes) {
      const [, blob, commentLine, global] = signatureText.split('\n');
      const sig = Buffer.from(blob, 'base64');
      const comment = commentLine.replace(/^trusted comment: /, '');
      return sig.subarray(0, 2).toString() === 'ED' && sig.subarray(2, 10).equals(keyId)
        && crypto.verify(null, blake2b(bytes), publicKey, sig.subarray(10))
        && crypto.verify(null, Buffer.concat([sig.subarray(10), Buffer.from(comment)]), publicKey, Buffer.from(global, 'base64'));
    },
  };
}
