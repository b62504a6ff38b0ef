// The password prompt: which file asks for its password, and whether the last one typed for it
// was wrong. Its texts live here so that the view only renders them.

export interface PasswordPrompt {
  fileName: string;
  /** The password typed before was wrong: the prompt says so and asks again. */
  wrong: boolean;
}

export function passwordPromptTitle(prompt: PasswordPrompt): string {
  return `${prompt.fileName} is protected by a password`;
}

export function passwordPromptText(prompt: PasswordPrompt): string {
  return prompt.wrong
    ? "That password is wrong. Type it again, or skip the file."
    : "Type its password to open it, or skip the file.";
}

/** What a skipped file's failure says. */
export function skippedMessage(fileName: string): string {
  return `${fileName} was skipped: it needs its password. Select it again to type the password.`;
}
