export default function Home() {
  return (
    <main className="shell">
      <section className="workspace">
        <div className="content-pane">
          <div className="preview-empty">
            <p className="eyebrow">Preview</p>
            <h1>No PDF selected</h1>
          </div>
        </div>
        <div className="right-column">
          <aside className="file-pane" aria-label="PDF files">
            <p className="empty-state">No PDF files added yet.</p>
          </aside>
          <div className="action-bar" aria-label="PDF actions">
            <button type="button">Delete</button>
            <button type="button">Extract/Concat</button>
          </div>
        </div>
      </section>
    </main>
  );
}
