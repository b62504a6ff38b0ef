import { Channel, Resource, invoke } from "./core";

export interface DownloadOptions {
  headers?: Record<string, string> | [string, string][];
  timeout?: number;
}

export type DownloadEvent =
  | { event: "Started"; data: { contentLength: number | null } }
  | { event: "Progress"; data: { chunkLength: number } }
  | { event: "Finished" };

interface UpdateData {
  rid: number;
  currentVersion: string;
  version: string;
  date?: string | null;
  body?: string | null;
  rawJson: unknown;
}

function headerPairs(headers: DownloadOptions["headers"]): [string, string][] | undefined {
  if (!headers) return undefined;
  return Array.isArray(headers) ? headers : Object.entries(headers);
}

// An offered release, held by the host under `rid`.
export class Update extends Resource {
  readonly currentVersion: string;
  readonly version: string;
  readonly date?: string | null;
  readonly body?: string | null;
  readonly rawJson: unknown;

  constructor(data: UpdateData) {
    super(data.rid);
    this.currentVersion = data.currentVersion;
    this.version = data.version;
    this.date = data.date;
    this.body = data.body;
    this.rawJson = data.rawJson;
  }

  async download(onEvent?: (event: DownloadEvent) => void, options?: DownloadOptions) {
    const channel = new Channel<DownloadEvent>(onEvent);
    const bytesRid = await invoke<number>("plugin:updater|download", {
      rid: this.rid,
      onEvent: channel,
      headers: headerPairs(options?.headers),
      timeout: options?.timeout,
    });
    return new Resource(bytesRid);
  }

  install(downloaded: Resource): Promise<null> {
    return invoke<null>("plugin:updater|install", {
      updateRid: this.rid,
      bytesRid: downloaded.rid,
    });
  }

  downloadAndInstall(onEvent?: (event: DownloadEvent) => void, options?: DownloadOptions) {
    const channel = new Channel<DownloadEvent>(onEvent);
    return invoke<null>("plugin:updater|download_and_install", {
      rid: this.rid,
      onEvent: channel,
      headers: headerPairs(options?.headers),
      timeout: options?.timeout,
    });
  }
}

export async function check(): Promise<Update | null> {
  const data = await invoke<UpdateData | null>("plugin:updater|check", {});
  return data ? new Update(data) : null;
}
