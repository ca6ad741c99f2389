#pragma once

// The ICP-Brasil signature policy our PDF signatures follow: PAdES AD-RB, version 1.3.
// The facts come from ICP-Brasil's published list of signature policies (DOC-ICP-15.03 and
// the list of policies in force at politicas.icpbrasil.gov.br) and from the policy's own DER:
// its OID, and the SignPolicyHash it holds (the SHA-256 of its SignPolicyInfo). That hash is
// not the checksum of the .der file as downloaded
// (23da544aef71f7a75dc85fa6e17a83875741e4baef41ec178258a5c86ace54dd): a signature naming the
// checksum is refused by the validators.
namespace SignaturePolicy {

constexpr const char *oid = "2.16.76.1.7.1.11.1.3";
// SHA-256, hex.
constexpr const char *hashHex = "23e4be4b9b362172e4ebb0e72b86a133ece5aad843d8651c6e38a0ba3f08fc60";
constexpr const char *uri = "http://politicas.icpbrasil.gov.br/PA_PAdES_AD_RB_v1_3.der";
// In force from 2025-07-23 to 2037-10-22 (the policy's signingPeriod); a later program
// follows the policy that replaces it.

} // namespace SignaturePolicy
