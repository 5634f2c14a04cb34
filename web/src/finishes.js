// The seven finishes: the swatch colour and how the anodised paint reflects.
export const FINISHES = {
  silver: { color: 0xe3e5e8, metalness: 0.85, roughness: 0.32 },
  black: { color: 0x2c2d31, metalness: 0.7, roughness: 0.36 },
  midnight: { color: 0x26324a, metalness: 0.72, roughness: 0.34 },
  alpine: { color: 0x3c5a49, metalness: 0.72, roughness: 0.34 },
  sky: { color: 0xa9c4dc, metalness: 0.78, roughness: 0.32 },
  red: { color: 0xb0222b, metalness: 0.7, roughness: 0.33 },
  blush: { color: 0xe6bcc3, metalness: 0.78, roughness: 0.32 },
};
