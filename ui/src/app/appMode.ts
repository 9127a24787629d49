// The main page's modes; the title bar and the page's root both name them.
export type AppMode = "check";
