// Camera poses in the machine's centimetres: yaw and elevation in degrees around the target.
export const FRAMINGS = {
  hero: { yaw: 20, elev: 25, dist: 76, tx: -1, ty: 3.4, tz: 0.2, fov: 28 },
  tape: { yaw: 2, elev: 58, dist: 30, tx: -9.5, ty: 3.3, tz: -3.6, fov: 28 },
};

const KEYS = ['yaw', 'elev', 'dist', 'tx', 'ty', 'tz', 'fov'];

export function blendPose(a, b, k) {
  const out = {};
  for (const key of KEYS) out[key] = a[key] + (b[key] - a[key]) * k;
  return out;
}
