// The outcome of the last Spotify download, one row per track in reply order.
import type { SpotifyDownloadResult } from "./spotifyRecords";
import { qualityCell, sourceLabel } from "./spotifyText";
import "./downloads.css";

export default function SpotifyResultsTable({ results }: { results: SpotifyDownloadResult[] }) {
  return (
    <div className="results-section">
      <table className="results-table">
        <thead>
          <tr>
            <th>Título</th>
            <th>Artista</th>
            <th>Origem</th>
            <th>Qualidade</th>
            <th>Status</th>
          </tr>
        </thead>
        <tbody>
          {results.map((result, index) => (
            <tr key={index}>
              <td className="free-text">{result.title}</td>
              <td className="free-text">{result.artist}</td>
              <td>{sourceLabel(result.source)}</td>
              <td>{qualityCell(result.quality_label)}</td>
              <td className="free-text">{result.status}</td>
            </tr>
          ))}
        </tbody>
      </table>
    </div>
  );
}
